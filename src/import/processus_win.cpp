#include "processus_win.h"

#include <windows.h>
#include <tlhelp32.h>

namespace processus_win {
namespace {

/// Resumes the threads of process `pid` found suspended, when its first thread's
/// handle is no longer at hand.
void reprendre_fils(DWORD pid)
{
    HANDLE instantane = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (instantane == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entree{};
    entree.dwSize = sizeof entree;
    for (BOOL suite = Thread32First(instantane, &entree); suite; suite = Thread32Next(instantane, &entree)) {
        if (entree.th32OwnerProcessID != pid)
            continue;
        if (HANDLE fil = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entree.th32ThreadID)) {
            ResumeThread(fil);
            CloseHandle(fil);
        }
    }
    CloseHandle(instantane);
}

} // namespace

void cacher_fenetre(void *startup_info, unsigned long *drapeaux)
{
    auto *info = static_cast<STARTUPINFOW *>(startup_info);
    info->dwFlags |= STARTF_USESHOWWINDOW;
    info->wShowWindow = SW_HIDE;
    *drapeaux |= CREATE_NO_WINDOW;
}

Arbre::Arbre()
{
    HANDLE travail = CreateJobObjectW(nullptr, nullptr);
    if (!travail)
        return;
    // Closing the last handle ends what is left: nothing outlives the run, even when
    // we never get to call terminer (a crash of ours included).
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(travail, JobObjectExtendedLimitInformation, &limites, sizeof limites)) {
        CloseHandle(travail);
        return;
    }
    travail_ = travail;
}

Arbre::~Arbre()
{
    if (travail_)
        CloseHandle(static_cast<HANDLE>(travail_));
}

void Arbre::preparer(unsigned long *drapeaux, void *informations)
{
    // Suspended until it belongs to the job, so that nothing it starts escapes.
    *drapeaux |= CREATE_SUSPENDED;
    informations_ = informations;
}

bool Arbre::adopter()
{
    auto *informations = static_cast<PROCESS_INFORMATION *>(informations_);
    informations_ = nullptr;
    if (!informations)
        return false;
    return adopter(informations->hProcess, informations->hThread);
}

bool Arbre::adopter(void *processus, void *fil)
{
    const bool adopte = travail_ && processus
        && AssignProcessToJobObject(static_cast<HANDLE>(travail_), static_cast<HANDLE>(processus));
    // Whoever created it suspended may already have resumed it: ResumeThread then only
    // reports a count of 0, which does no harm.
    if (!fil || ResumeThread(static_cast<HANDLE>(fil)) == DWORD(-1))
        if (processus)
            reprendre_fils(GetProcessId(static_cast<HANDLE>(processus)));
    return adopte;
}

bool Arbre::terminer()
{
    return travail_ && TerminateJobObject(static_cast<HANDLE>(travail_), 1);
}

} // namespace processus_win
