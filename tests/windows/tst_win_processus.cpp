// Outside programs' process trees: everything a program starts ends with it, at a stop,
// at a time-out, or when the tree's owner goes away.

#include "harnais.h"

#include "import/processus_win.h"

using namespace harnais;

namespace {

/// Notes its id, then sleeps: the worker that a launcher hands over to.
int role_ouvrier(const std::vector<std::wstring> &a)
{
    ecrire_fichier(a.at(0), std::to_string(GetCurrentProcessId()));
    Sleep(60000);
    return 0;
}

/// Starts a worker and leaves at once, as LibreOffice's launcher does.
int role_lanceur(const std::vector<std::wstring> &a)
{
    std::wstring ligne = ligne_role(L"ouvrier", {a.at(0)});
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    PROCESS_INFORMATION infos{};
    if (!CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                        &infos))
        return 3;
    CloseHandle(infos.hThread);
    CloseHandle(infos.hProcess);
    return 0;
}

/// Starts `ligne` (through `application`) the way the converters do, in `arbre`.
PROCESS_INFORMATION demarrer(processus_win::Arbre &arbre, const std::wstring &application, std::wstring ligne)
{
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    unsigned long drapeaux = 0;
    PROCESS_INFORMATION infos{};
    processus_win::cacher_fenetre(&demarrage, &drapeaux);
    VERIFIER(drapeaux & CREATE_NO_WINDOW);
    VERIFIER((demarrage.dwFlags & STARTF_USESHOWWINDOW) && demarrage.wShowWindow == SW_HIDE);
    arbre.preparer(&drapeaux, &infos);
    VERIFIER(drapeaux & CREATE_SUSPENDED);
    if (!CreateProcessW(application.c_str(), ligne.data(), nullptr, nullptr, FALSE, drapeaux, nullptr, nullptr,
                        &demarrage, &infos))
        throw Echec{"CreateProcessW : erreur " + std::to_string(GetLastError())};
    VERIFIER(arbre.adopter());
    return infos;
}

/// The worker's id once it has noted it, 0 after 15 s.
DWORD ouvrier(const std::wstring &note)
{
    for (int i = 0; i < 300; ++i) {
        const std::string pid = lire_fichier(note);
        if (pid != "<absent>" && !pid.empty())
            return DWORD(std::stoul(pid));
        Sleep(50);
    }
    return 0;
}

void fermer(PROCESS_INFORMATION &infos)
{
    CloseHandle(infos.hThread);
    CloseHandle(infos.hProcess);
}

std::wstring cmd()
{
    wchar_t systeme[MAX_PATH];
    const UINT n = GetSystemDirectoryW(systeme, MAX_PATH);
    return std::wstring(systeme, n) + L"\\cmd.exe";
}

void arret_de_tout_l_arbre()
{
    // An outside program (the system's command interpreter) that starts ours and waits for it.
    const std::wstring note = dossier_temporaire(L"arbre") + L"\\ouvrier.txt";
    processus_win::Arbre arbre;
    VERIFIER(arbre.disponible());
    PROCESS_INFORMATION infos =
        demarrer(arbre, cmd(), L"cmd.exe /c \"" + ligne_role(L"ouvrier", {note}) + L"\"");
    const DWORD pid = ouvrier(note);
    VERIFIER_MSG(pid != 0, "l'interpréteur n'a pas lancé l'ouvrier");

    VERIFIER(arbre.terminer());
    VERIFIER(WaitForSingleObject(infos.hProcess, 5000) == WAIT_OBJECT_0);
    VERIFIER(attendre_fin(pid, 5000));
    fermer(infos);
}

void delai_depasse_met_fin_a_l_arbre()
{
    // The launcher hands over and leaves; the wait for the conversion runs out.
    const std::wstring note = dossier_temporaire(L"délai") + L"\\ouvrier.txt";
    processus_win::Arbre arbre;
    PROCESS_INFORMATION infos = demarrer(arbre, soi(), ligne_role(L"lanceur", {note}));
    const DWORD pid = ouvrier(note);
    VERIFIER(pid != 0);
    VERIFIER(WaitForSingleObject(infos.hProcess, 5000) == WAIT_OBJECT_0); // the launcher is gone
    const unsigned long long debut = maintenant_ms();
    VERIFIER(attendre_fin(pid, 1000) == false); // the time-out: its worker still runs
    VERIFIER(arbre.terminer());
    VERIFIER(attendre_fin(pid, 5000));
    VERIFIER(maintenant_ms() - debut < 4000);
    fermer(infos);
}

void fin_du_proprietaire_met_fin_a_l_arbre()
{
    // Nobody calls terminer (a stop that unwinds, a crash of ours): the job's last handle
    // going away is enough.
    const std::wstring note = dossier_temporaire(L"fin") + L"\\ouvrier.txt";
    DWORD pid = 0;
    {
        processus_win::Arbre arbre;
        PROCESS_INFORMATION infos = demarrer(arbre, soi(), ligne_role(L"lanceur", {note}));
        pid = ouvrier(note);
        VERIFIER(pid != 0);
        fermer(infos);
    }
    VERIFIER(attendre_fin(pid, 5000));
}

void aucune_poignee_laissee()
{
    const std::wstring note = dossier_temporaire(L"poignées") + L"\\ouvrier.txt";
    const auto tour = [&] {
        DeleteFileW(note.c_str());
        processus_win::Arbre arbre;
        PROCESS_INFORMATION infos = demarrer(arbre, soi(), ligne_role(L"lanceur", {note}));
        VERIFIER(ouvrier(note) != 0);
        arbre.terminer();
        WaitForSingleObject(infos.hProcess, 5000);
        fermer(infos);
    };
    tour();
    Sleep(300);
    const DWORD avant = poignees();
    tour();
    tour();
    Sleep(300);
    const DWORD apres = poignees();
    VERIFIER_MSG(apres <= avant, std::to_string(avant) + " poignées avant, " + std::to_string(apres) + " après");
}

void reprise_sans_le_fil()
{
    // The first thread's handle is not at hand: the child is resumed all the same.
    const std::wstring note = dossier_temporaire(L"reprise") + L"\\ouvrier.txt";
    processus_win::Arbre arbre;
    std::wstring ligne = ligne_role(L"ouvrier", {note});
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    PROCESS_INFORMATION infos{};
    VERIFIER(CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &demarrage, &infos));
    VERIFIER(arbre.adopter(infos.hProcess, nullptr));
    VERIFIER(ouvrier(note) == infos.dwProcessId);
    VERIFIER(arbre.terminer());
    VERIFIER(WaitForSingleObject(infos.hProcess, 5000) == WAIT_OBJECT_0);
    fermer(infos);
}

} // namespace

int main()
{
    return principal("tst_win_processus",
                     {
                         {"arret_de_tout_l_arbre", arret_de_tout_l_arbre},
                         {"delai_depasse_met_fin_a_l_arbre", delai_depasse_met_fin_a_l_arbre},
                         {"fin_du_proprietaire_met_fin_a_l_arbre", fin_du_proprietaire_met_fin_a_l_arbre},
                         {"reprise_sans_le_fil", reprise_sans_le_fil},
                         {"aucune_poignee_laissee", aucune_poignee_laissee},
                     },
                     {
                         {L"ouvrier", role_ouvrier},
                         {L"lanceur", role_lanceur},
                     });
}
