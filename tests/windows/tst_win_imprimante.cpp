// The virtual printer's Win32 layer, run for real: named mutex, Run value, hidden start,
// replacing move, folders with non-Latin names, the PowerShell runner's pipes and time-out.

#include "harnais.h"

#include "printer/plateforme_imprimante.h"

#include <aclapi.h>

#include <stdexcept>

using namespace harnais;
using driver_velinor::Plateforme;

namespace {

Plateforme &plateforme()
{
    return driver_velinor::plateforme_windows();
}

const char *CLE_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool contient(const std::string &texte, const std::string &morceau)
{
    return texte.find(morceau) != std::string::npos;
}

// ---- roles of the child processes --------------------------------------------------

/// Holds the mutex through the layer, signals, then waits to be killed.
int role_tenir_mutex(const std::vector<std::wstring> &a)
{
    if (!plateforme().prendre_mutex(utf8(a.at(0))))
        return 3;
    signaler(a.at(1));
    Sleep(60000);
    return 0;
}

/// Holds a mutex that nobody else may open, as an elevated watcher's is to a normal user.
int role_tenir_mutex_ferme(const std::vector<std::wstring> &a)
{
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ACL vide;
    InitializeAcl(&vide, sizeof vide, ACL_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &vide, FALSE);
    SECURITY_ATTRIBUTES attributs{sizeof attributs, &sd, FALSE};
    if (!CreateMutexW(&attributs, FALSE, a.at(0).c_str()))
        return 3;
    signaler(a.at(1));
    Sleep(60000);
    return 0;
}

/// Reports into a file its arguments (as the layer reads them), whether it has a console
/// window, and whether it holds the parent's file (an inherited handle), once told
/// that the parent has let go of it.
int role_compte_rendu(const std::vector<std::wstring> &a)
{
    const std::wstring rapport = a.at(0), tenu = a.at(1), relache = a.at(2);
    HANDLE evenement = OpenEventW(SYNCHRONIZE, FALSE, relache.c_str());
    const bool relache_a_temps = evenement && WaitForSingleObject(evenement, 15000) == WAIT_OBJECT_0;
    HANDLE f = CreateFileW(tenu.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    const bool herite = f == INVALID_HANDLE_VALUE;
    if (!herite)
        CloseHandle(f);
    std::string texte;
    for (const std::string &argument : driver_velinor::arguments_windows())
        texte += "arg=" + argument + "\n";
    texte += std::string("console=") + (GetConsoleWindow() ? "1" : "0") + "\n";
    texte += std::string("relache=") + (relache_a_temps ? "1" : "0") + "\n";
    texte += std::string("herite=") + (herite ? "1" : "0") + "\n";
    ecrire_fichier(rapport + L".tmp", texte);
    MoveFileExW((rapport + L".tmp").c_str(), rapport.c_str(), MOVEFILE_REPLACE_EXISTING);
    Sleep(3000); // still running when the parent looks: it was not waited for
    return 0;
}

int role_sortie(const std::vector<std::wstring> &)
{
    std::fputs("dehors é", stdout);
    std::fputs("dedans", stderr);
    return 7;
}

/// Writes its arguments after the file's path, as the layer reads them, one per line.
int role_arguments(const std::vector<std::wstring> &)
{
    const std::vector<std::string> a = driver_velinor::arguments_windows();
    if (a.size() < 2)
        return 3;
    std::string texte;
    for (size_t i = 2; i < a.size(); ++i)
        texte += a[i] + "\n";
    return ecrire_fichier(large(a[1]), texte) ? 0 : 4;
}

int role_code(const std::vector<std::wstring> &a)
{
    return std::stoi(a.at(0));
}

int role_dormir(const std::vector<std::wstring> &a)
{
    Sleep(a.empty() ? 60000 : DWORD(std::stoul(a.at(0))));
    return 0;
}

/// Writes without pause for half a minute: its reader is nearly always between two reads.
int role_bavard(const std::vector<std::wstring> &)
{
    const unsigned long long fin = maintenant_ms() + 30000;
    while (maintenant_ms() < fin) {
        if (std::fputs("ligne de bavardage\n", stdout) < 0 || std::fflush(stdout) != 0)
            return 0;
    }
    return 0;
}

/// Starts a chatty grandchild that inherits its output, notes its id, and ends at once.
int role_grand_parent(const std::vector<std::wstring> &a)
{
    std::wstring ligne = ligne_role(L"bavard");
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof demarrage;
    demarrage.dwFlags = STARTF_USESTDHANDLES;
    demarrage.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    demarrage.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    demarrage.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION infos{};
    if (!CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &demarrage, &infos))
        return 3;
    ecrire_fichier(a.at(0), std::to_string(infos.dwProcessId));
    CloseHandle(infos.hThread);
    CloseHandle(infos.hProcess);
    return 0;
}

// ---- cases -------------------------------------------------------------------------

void mutex_tenu_par_un_autre_processus()
{
    const std::wstring nom = nom_unique(L"VelinorGuetteurEssai");
    VERIFIER(!plateforme().mutex_present(utf8(nom)));
    Evenement pret(nom_unique(L"pret"));
    Enfant tenant(L"tenir-mutex", {nom, pret.nom()});
    VERIFIER_MSG(pret.attendre(15000), "code de l'enfant " + std::to_string(tenant.attendre(0)));
    VERIFIER(plateforme().mutex_present(utf8(nom)));
    VERIFIER(plateforme().mutex_present(utf8(nom))); // the probe keeps nothing
    VERIFIER(!plateforme().prendre_mutex(utf8(nom)));
    tenant.tuer();
    // Neither the probes nor the refused take kept it alive.
    VERIFIER(!plateforme().mutex_present(utf8(nom)));

    // A second process finds the one this process takes.
    const std::wstring nom2 = nom_unique(L"VelinorGuetteurEssai");
    VERIFIER(plateforme().prendre_mutex(utf8(nom2)));
    Evenement pret2(nom_unique(L"pret"));
    Enfant second(L"tenir-mutex", {nom2, pret2.nom()});
    VERIFIER(second.attendre(15000) == 3);
}

void mutex_interdit_compte_comme_present()
{
    const std::wstring nom = nom_unique(L"VelinorGuetteurEleve");
    Evenement pret(nom_unique(L"pret"));
    Enfant tenant(L"tenir-mutex-ferme", {nom, pret.nom()});
    VERIFIER_MSG(pret.attendre(15000), "code de l'enfant " + std::to_string(tenant.attendre(0)));
    SetLastError(0);
    HANDLE essai = CreateMutexW(nullptr, FALSE, nom.c_str());
    const DWORD erreur = GetLastError();
    if (essai) {
        CloseHandle(essai);
        throw Absent{"le mutex sans droit d'accès s'ouvre quand même (erreur " + std::to_string(erreur) + ")"};
    }
    VERIFIER(erreur == ERROR_ACCESS_DENIED);
    VERIFIER(plateforme().mutex_present(utf8(nom)));
    VERIFIER(!plateforme().prendre_mutex(utf8(nom)));
}

std::wstring lire_run(const std::wstring &nom, LSTATUS &etat)
{
    wchar_t donnee[1024];
    DWORD taille = sizeof donnee, type = 0;
    etat = RegGetValueW(HKEY_CURRENT_USER, large(CLE_RUN).c_str(), nom.c_str(), RRF_RT_ANY, &type, donnee, &taille);
    if (etat != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ)
        return L"<type " + std::to_wstring(type) + L">";
    return donnee;
}

void valeur_run_ecrite_relue_retiree()
{
    // A fresh prefix may not have the key; a Windows session always does.
    HKEY cle = nullptr;
    VERIFIER(RegCreateKeyExW(HKEY_CURRENT_USER, large(CLE_RUN).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &cle,
                             nullptr) == ERROR_SUCCESS);
    RegCloseKey(cle);

    const std::wstring nom = L"VelinorEssai" + std::to_wstring(GetCurrentProcessId());
    const std::string donnee = "\"C:\\Users\\Zoë O'Brien\\Программы\\velinor.exe\" --guetteur";
    plateforme().ecrire_valeur_utilisateur(CLE_RUN, utf8(nom), donnee);
    LSTATUS etat = 0;
    VERIFIER(utf8(lire_run(nom, etat)) == donnee);
    plateforme().ecrire_valeur_utilisateur(CLE_RUN, utf8(nom), "\"C:\\v.exe\" --guetteur"); // rewritten
    VERIFIER(lire_run(nom, etat) == L"\"C:\\v.exe\" --guetteur");

    plateforme().effacer_valeur_utilisateur(CLE_RUN, utf8(nom));
    lire_run(nom, etat);
    VERIFIER(etat == ERROR_FILE_NOT_FOUND);
    plateforme().effacer_valeur_utilisateur(CLE_RUN, utf8(nom)); // already gone: silent

    // A key that cannot be opened is an error with the system's text.
    try {
        plateforme().ecrire_valeur_utilisateur("Software\\VelinorCleAbsente\\Run", "x", "y");
        VERIFIER(!"aucune erreur");
    } catch (const std::runtime_error &e) {
        VERIFIER_MSG(contient(e.what(), "(2)"), e.what());
    }
}

void lancement_cache_sans_attente_ni_heritage()
{
    const std::wstring dossier = dossier_temporaire(L"lancement");
    const std::wstring rapport = dossier + L"\\rapport.txt", tenu = dossier + L"\\tenu.bin";
    const std::wstring argument = L"C:\\Users\\Zoë\\Mes impressions\\reçu été.pdf";
    Evenement relache(nom_unique(L"relache"));

    // An inheritable handle that holds a file without any sharing.
    SECURITY_ATTRIBUTES heritable{sizeof heritable, nullptr, TRUE};
    HANDLE fichier = CreateFileW(tenu.c_str(), GENERIC_WRITE, 0, &heritable, CREATE_ALWAYS, 0, nullptr);
    VERIFIER(fichier != INVALID_HANDLE_VALUE);

    const std::wstring ligne = ligne_role(L"compte-rendu", {rapport, tenu, relache.nom(), argument});
    const unsigned long long debut = maintenant_ms();
    plateforme().lancer(utf8(soi()), utf8(ligne), utf8(dossier), true);
    const unsigned long long duree = maintenant_ms() - debut;
    CloseHandle(fichier);
    relache.signaler();
    // Waiting for the child would take the 15 s it waits for us.
    VERIFIER_MSG(duree < 10000, std::to_string(duree) + " ms");

    std::string texte;
    for (int i = 0; i < 300 && (texte = lire_fichier(rapport)) == "<absent>"; ++i)
        Sleep(50);
    VERIFIER_MSG(contient(texte, "arg=compte-rendu\n"), texte);
    VERIFIER_MSG(contient(texte, "arg=" + utf8(argument) + "\n"), texte);
    VERIFIER_MSG(contient(texte, "relache=1\n"), texte);
    VERIFIER_MSG(contient(texte, "herite=0\n"), texte); // the child holds nothing of ours
    VERIFIER_MSG(contient(texte, "console=0\n"), texte);

    // A start that fails says why.
    try {
        plateforme().lancer(utf8(dossier + L"\\absent.exe"), "absent.exe", utf8(dossier), true);
        VERIFIER(!"aucune erreur");
    } catch (const std::runtime_error &e) {
        VERIFIER_MSG(contient(e.what(), "(2)") || contient(e.what(), "(3)"), e.what());
    }
}

void deplacement_en_une_fois_refuse_quand_tenu()
{
    const std::wstring dossier = dossier_temporaire(L"déplacement");
    const std::wstring spool = dossier + L"\\velinor_spool.pdf", recu = dossier + L"\\impression_1.pdf";
    VERIFIER(ecrire_fichier(spool, "nouveau"));
    VERIFIER(ecrire_fichier(recu, "ancien"));
    plateforme().remplacer(utf8(spool), utf8(recu));
    VERIFIER(lire_fichier(recu) == "nouveau");
    VERIFIER(!existe(spool));

    // Held open the way a print job being written holds it: no delete sharing.
    VERIFIER(ecrire_fichier(spool, "en cours"));
    HANDLE tenu = CreateFileW(spool.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    VERIFIER(tenu != INVALID_HANDLE_VALUE);
    bool refuse = false;
    try {
        plateforme().remplacer(utf8(spool), utf8(recu));
    } catch (const std::runtime_error &e) {
        refuse = true;
        VERIFIER_MSG(contient(e.what(), "(32)") || contient(e.what(), "(5)"), e.what());
    }
    CloseHandle(tenu);
    VERIFIER(refuse);
    VERIFIER(lire_fichier(spool) == "en cours");
    VERIFIER(lire_fichier(recu) == "nouveau");

    // Once let go, the next pass moves it.
    plateforme().remplacer(utf8(spool), utf8(recu));
    VERIFIER(lire_fichier(recu) == "en cours");
}

void dossiers_aux_noms_non_latins()
{
    const std::wstring base = dossier_temporaire(L"Пользователь");
    const std::wstring spool = base + L"\\用户 数据\\Ελληνικά\\Velinor\\spool";
    plateforme().creer_dossier(utf8(spool));
    const DWORD attributs = GetFileAttributesW(spool.c_str());
    VERIFIER(attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY));
    plateforme().creer_dossier(utf8(spool));        // already there
    plateforme().creer_dossier(utf8(spool + L"\\")); // with a trailing separator

    // A file where the folder should be: an error with the system's reason.
    const std::wstring fichier = base + L"\\fichier";
    VERIFIER(ecrire_fichier(fichier, "x"));
    try {
        plateforme().creer_dossier(utf8(fichier + L"\\spool"));
        VERIFIER(!"aucune erreur");
    } catch (const std::runtime_error &e) {
        VERIFIER(std::string(e.what()).size() > 4);
    }
    try {
        plateforme().creer_dossier(utf8(fichier));
        VERIFIER(!"aucune erreur");
    } catch (const std::runtime_error &) {
    }
}

void executable_et_dossier_systeme()
{
    VERIFIER(large(plateforme().executable()) == soi());
    wchar_t systeme[MAX_PATH];
    const UINT n = GetSystemDirectoryW(systeme, MAX_PATH);
    VERIFIER(large(plateforme().dossier_systeme()) == std::wstring(systeme, n));
}

void execution_sortie_et_code()
{
    const Plateforme::Sortie s = plateforme().executer(utf8(soi()), utf8(ligne_role(L"sortie")), 30000);
    VERIFIER(s.code == 7);
    VERIFIER_MSG(contient(s.texte, "dehors") && contient(s.texte, "dedans"), s.texte);
    VERIFIER_MSG(s.texte.find("dehors") < s.texte.find("dedans"), s.texte);

    // Nothing is searched: a bare name does not start.
    const Plateforme::Sortie absent = plateforme().executer("velinor_absent.exe", "velinor_absent.exe", 5000);
    VERIFIER(absent.code == 1);
    VERIFIER(!absent.texte.empty());
}

void execution_arretee_au_delai()
{
    const unsigned long long debut = maintenant_ms();
    const Plateforme::Sortie s = plateforme().executer(utf8(soi()), utf8(ligne_role(L"dormir")), 1500);
    const unsigned long long duree = maintenant_ms() - debut;
    VERIFIER(s.code == 1);
    VERIFIER_MSG(contient(s.texte, "délai"), s.texte);
    VERIFIER_MSG(duree < 10000, std::to_string(duree) + " ms");
}

void execution_petit_enfant_qui_tient_la_sortie()
{
    // The command ends at once, but what it started keeps writing into the same pipe:
    // the run must still come back.
    const std::wstring dossier = dossier_temporaire(L"petit_enfant");
    const std::wstring note = dossier + L"\\pid.txt";
    const unsigned long long debut = maintenant_ms();
    const Plateforme::Sortie s = plateforme().executer(utf8(soi()), utf8(ligne_role(L"grand-parent", {note})), 30000);
    const unsigned long long duree = maintenant_ms() - debut;
    const std::string pid = lire_fichier(note);
    if (pid != "<absent>")
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(std::stoul(pid)))) {
            TerminateProcess(h, 99);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    VERIFIER_MSG(pid != "<absent>", s.texte);
    VERIFIER(s.code == 0);
    VERIFIER_MSG(duree < 15000, std::to_string(duree) + " ms");
}

void execution_elevee()
{
    const std::wstring dossier = dossier_temporaire(L"élevé");
    const Plateforme::Elevation fin = plateforme().executer_eleve(utf8(soi()), {"code", "3"}, utf8(dossier), 30000);
    if (fin.fin == Plateforme::Fin::refusee)
        throw Absent{"verbe runas refusé, erreur " + std::to_string(fin.erreur)};
    VERIFIER(fin.fin == Plateforme::Fin::terminee);
    VERIFIER(fin.code == 3);

    const Plateforme::Elevation delai = plateforme().executer_eleve(utf8(soi()), {"dormir", "4000"}, utf8(dossier), 500);
    VERIFIER(delai.fin == Plateforme::Fin::delai_depasse);

    const Plateforme::Elevation absent =
        plateforme().executer_eleve(utf8(dossier + L"\\absent.exe"), {}, utf8(dossier), 5000);
    VERIFIER(absent.fin == Plateforme::Fin::refusee);
    VERIFIER(absent.erreur != 0);
}

/// Arguments that bare quotes would cut or merge: each must come back whole.
const std::vector<std::vector<std::string>> ARGUMENTS_PIEGES = {
    {"C:\\Users\\Zoé\\AppData\\Local\\Velinor\\spool\\velinor_spool.pdf"},
    {"C:\\a\"b\\s.pdf"},
    {"C:\\x\" \"y\\s.pdf", "suite"},
    {"C:\\Mes impressions\\", "fin"},
    {"", "a\tb", "\\\\serveur\\partage\\s.pdf"},
    {"--admin-installer", "C:\\dé jà\\\\\"\\"},
};

void parametres_relus_tels_quels()
{
    for (const std::vector<std::string> &arguments : ARGUMENTS_PIEGES) {
        const std::string parametres = driver_velinor::_parametres_windows(arguments);
        const std::wstring ligne = L"programme.exe " + large(parametres);
        int nombre = 0;
        LPWSTR *liste = CommandLineToArgvW(ligne.c_str(), &nombre);
        VERIFIER(liste);
        std::vector<std::string> relus;
        for (int i = 1; i < nombre; ++i)
            relus.push_back(utf8(liste[i]));
        LocalFree(liste);
        VERIFIER_MSG(relus == arguments, parametres);
    }
}

void execution_elevee_arguments_entiers()
{
    // Through the real elevation: the elevated process reads the very arguments it was given.
    const std::wstring dossier = dossier_temporaire(L"élevé arguments");
    for (size_t i = 0; i < ARGUMENTS_PIEGES.size(); ++i) {
        const std::wstring rapport = dossier + L"\\rapport " + std::to_wstring(i) + L".txt";
        std::vector<std::string> arguments{"arguments", utf8(rapport)};
        arguments.insert(arguments.end(), ARGUMENTS_PIEGES[i].begin(), ARGUMENTS_PIEGES[i].end());
        const Plateforme::Elevation fin = plateforme().executer_eleve(utf8(soi()), arguments, utf8(dossier), 30000);
        if (fin.fin == Plateforme::Fin::refusee)
            throw Absent{"verbe runas refusé, erreur " + std::to_string(fin.erreur)};
        VERIFIER(fin.fin == Plateforme::Fin::terminee);
        VERIFIER_MSG(fin.code == 0, std::to_string(fin.code));
        std::string attendu;
        for (const std::string &a : ARGUMENTS_PIEGES[i])
            attendu += a + "\n";
        VERIFIER_MSG(lire_fichier(rapport) == attendu, lire_fichier(rapport));
    }
}

void aucune_poignee_laissee()
{
    // Every call gives back what it opened: a watcher runs for months.
    const std::wstring dossier = dossier_temporaire(L"poignées");
    const std::wstring source = dossier + L"\\a.pdf", destination = dossier + L"\\b.pdf";
    const std::string nom = utf8(nom_unique(L"VelinorPoignees"));
    const std::string valeur = "VelinorPoignees" + std::to_string(GetCurrentProcessId());
    const auto tour = [&] {
        plateforme().mutex_present(nom);
        ecrire_fichier(source, "x");
        plateforme().remplacer(utf8(source), utf8(destination));
        try {
            plateforme().remplacer(utf8(source), utf8(destination)); // missing: refused
        } catch (const std::runtime_error &) {
        }
        plateforme().creer_dossier(utf8(dossier + L"\\spool"));
        plateforme().ecrire_valeur_utilisateur(CLE_RUN, valeur, "x");
        plateforme().effacer_valeur_utilisateur(CLE_RUN, valeur);
        plateforme().imprimantes_locales();
        plateforme().executer(utf8(soi()), utf8(ligne_role(L"sortie")), 30000);
        plateforme().executer(utf8(soi()), utf8(ligne_role(L"dormir")), 300);
        plateforme().executer(utf8(dossier + L"\\absent.exe"), "absent.exe", 1000);
        plateforme().lancer(utf8(soi()), utf8(ligne_role(L"code", {L"0"})), utf8(dossier), true);
        plateforme().executer_eleve(utf8(soi()), {"code", "0"}, utf8(dossier), 30000);
    };
    tour(); // the first round opens what the system keeps for good (registry, spooler)
    Sleep(500);
    const DWORD avant = poignees();
    tour();
    tour();
    Sleep(500);
    const DWORD apres = poignees();
    VERIFIER_MSG(apres <= avant, std::to_string(avant) + " poignées avant, " + std::to_string(apres) + " après");
}

void imprimantes_du_spouleur()
{
    // Whatever the spooler holds, an answer is a list of real names.
    const auto noms = plateforme().imprimantes_locales();
    if (!noms)
        throw Absent{"le spouleur ne répond pas à EnumPrintersW"};
    for (const std::string &nom : *noms)
        VERIFIER(!nom.empty());
}

} // namespace

int main()
{
    return principal("tst_win_imprimante",
                     {
                         {"mutex_tenu_par_un_autre_processus", mutex_tenu_par_un_autre_processus},
                         {"mutex_interdit_compte_comme_present", mutex_interdit_compte_comme_present},
                         {"valeur_run_ecrite_relue_retiree", valeur_run_ecrite_relue_retiree},
                         {"lancement_cache_sans_attente_ni_heritage", lancement_cache_sans_attente_ni_heritage},
                         {"deplacement_en_une_fois_refuse_quand_tenu", deplacement_en_une_fois_refuse_quand_tenu},
                         {"dossiers_aux_noms_non_latins", dossiers_aux_noms_non_latins},
                         {"executable_et_dossier_systeme", executable_et_dossier_systeme},
                         {"execution_sortie_et_code", execution_sortie_et_code},
                         {"execution_arretee_au_delai", execution_arretee_au_delai},
                         {"execution_petit_enfant_qui_tient_la_sortie", execution_petit_enfant_qui_tient_la_sortie},
                         {"execution_elevee", execution_elevee},
                         {"parametres_relus_tels_quels", parametres_relus_tels_quels},
                         {"execution_elevee_arguments_entiers", execution_elevee_arguments_entiers},
                         {"imprimantes_du_spouleur", imprimantes_du_spouleur},
                         {"aucune_poignee_laissee", aucune_poignee_laissee},
                     },
                     {
                         {L"tenir-mutex", role_tenir_mutex},
                         {L"tenir-mutex-ferme", role_tenir_mutex_ferme},
                         {L"compte-rendu", role_compte_rendu},
                         {L"sortie", role_sortie},
                         {L"code", role_code},
                         {L"arguments", role_arguments},
                         {L"dormir", role_dormir},
                         {L"bavard", role_bavard},
                         {L"grand-parent", role_grand_parent},
                     });
}
