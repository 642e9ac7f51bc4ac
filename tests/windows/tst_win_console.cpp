// The command-line export of a GUI program: it writes into the console it was started
// from, keeps a redirection, and does without when there is no console.

#include "harnais.h"

#include "app/console_win.h"

using namespace harnais;

namespace {

const char *TEXTE = "Export terminé : 3 pages";

/// Started without a console, as a GUI program is: attaches, then writes.
int role_exporter(const std::vector<std::wstring> &)
{
    const bool rattache = console_win::rattacher_console_parente();
    std::fputs(TEXTE, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::fputs("sur l'erreur\n", stderr);
    std::fflush(stderr);
    return rattache ? 10 : 20;
}

/// Without a console itself, starts an exporter that has no console to find.
int role_relais(const std::vector<std::wstring> &)
{
    std::wstring ligne = ligne_role(L"exporter");
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    PROCESS_INFORMATION infos{};
    if (!CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &demarrage, &infos))
        return 3;
    WaitForSingleObject(infos.hProcess, 15000);
    DWORD code = 3;
    GetExitCodeProcess(infos.hProcess, &code);
    CloseHandle(infos.hThread);
    CloseHandle(infos.hProcess);
    return int(code);
}

/// The screen of this process's console, rows joined; empty when it cannot be read.
std::string ecran_de_la_console()
{
    HANDLE ecran = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO infos{};
    if (ecran == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(ecran, &infos))
        return {};
    const DWORD taille = DWORD(infos.dwSize.X) * DWORD(infos.dwCursorPosition.Y + 1);
    std::wstring texte(taille, L' ');
    DWORD lus = 0;
    ReadConsoleOutputCharacterW(ecran, texte.data(), taille, COORD{0, 0}, &lus);
    texte.resize(lus);
    CloseHandle(ecran);
    return utf8(texte);
}

/// A console program in a console of its own (the command prompt): starts an exporter
/// without a console, its output redirected to the file `a[1]` when given, then writes
/// into `a[0]` the exporter's code and what its own console shows.
int role_invite(const std::vector<std::wstring> &a)
{
    std::wstring ligne = ligne_role(L"exporter");
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    HANDLE fichier = INVALID_HANDLE_VALUE;
    if (a.size() > 1) {
        SECURITY_ATTRIBUTES heritable{sizeof heritable, nullptr, TRUE};
        fichier = CreateFileW(a[1].c_str(), GENERIC_WRITE, FILE_SHARE_READ, &heritable, CREATE_ALWAYS, 0, nullptr);
        demarrage.dwFlags = STARTF_USESTDHANDLES;
        demarrage.hStdOutput = fichier; // "velinor --exporter-pdf … > sortie.txt"
    }
    PROCESS_INFORMATION infos{};
    if (!CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, fichier != INVALID_HANDLE_VALUE,
                        DETACHED_PROCESS, nullptr, nullptr, &demarrage, &infos))
        return 3;
    if (fichier != INVALID_HANDLE_VALUE)
        CloseHandle(fichier);
    WaitForSingleObject(infos.hProcess, 15000);
    DWORD code = 3;
    GetExitCodeProcess(infos.hProcess, &code);
    CloseHandle(infos.hThread);
    CloseHandle(infos.hProcess);
    ecrire_fichier(a[0], "code=" + std::to_string(code) + "\n" + ecran_de_la_console());
    return 0;
}

/// Runs the prompt stand-in in a new console; its report.
std::string invite(const std::vector<std::wstring> &arguments)
{
    Enfant hote(L"invite", arguments, CREATE_NEW_CONSOLE);
    VERIFIER(hote.attendre(20000) == 0);
    return lire_fichier(arguments.at(0));
}

void sans_console_ecrit_dans_celle_du_parent()
{
    const std::wstring dossier = dossier_temporaire(L"console");
    const std::string rapport = invite({dossier + L"\\rapport.txt"});
    VERIFIER_MSG(rapport.rfind("code=10\n", 0) == 0, rapport);
    if (rapport == "code=10\n")
        throw Absent{"l'écran de la console ne se relit pas"};
    VERIFIER_MSG(rapport.find(TEXTE) != std::string::npos, rapport);
    VERIFIER_MSG(rapport.find("sur l'erreur") != std::string::npos, rapport);
}

void redirection_gardee()
{
    const std::wstring dossier = dossier_temporaire(L"redirection");
    const std::wstring sortie = dossier + L"\\sortie.txt";
    const std::string rapport = invite({dossier + L"\\rapport.txt", sortie});
    VERIFIER_MSG(rapport.rfind("code=10\n", 0) == 0, rapport); // attached, for the error stream only
    VERIFIER_MSG(lire_fichier(sortie).find(TEXTE) != std::string::npos, lire_fichier(sortie));
    VERIFIER_MSG(rapport.find(TEXTE) == std::string::npos, rapport);
    if (rapport != "code=10\n")
        VERIFIER_MSG(rapport.find("sur l'erreur") != std::string::npos, rapport);
}

void sans_console_nulle_part()
{
    // Started at logon by the Run value: no console anywhere, nothing to attach, no failure.
    Enfant relais(L"relais", {}, DETACHED_PROCESS);
    VERIFIER(relais.attendre(20000) == 20);
}

} // namespace

int main()
{
    return principal("tst_win_console",
                     {
                         {"sans_console_ecrit_dans_celle_du_parent", sans_console_ecrit_dans_celle_du_parent},
                         {"redirection_gardee", redirection_gardee},
                         {"sans_console_nulle_part", sans_console_nulle_part},
                     },
                     {
                         {L"exporter", role_exporter},
                         {L"relais", role_relais},
                         {L"invite", role_invite},
                     });
}
