// Win32 side of the virtual printer: the session's named mutex, hidden and elevated
// processes, the current user's Run key, the spooler's printers and the replacing move.

#include "printer/plateforme_imprimante.h"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver_velinor {

namespace {

static_assert(CREATE_NO_WINDOW == 0x08000000, "every hidden child is created with this flag");

std::wstring large(const std::string &texte)
{
    if (texte.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, texte.data(), int(texte.size()), nullptr, 0);
    std::wstring resultat(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texte.data(), int(texte.size()), resultat.data(), n);
    return resultat;
}

std::string utf8(const std::wstring &texte)
{
    if (texte.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, texte.data(), int(texte.size()), nullptr, 0, nullptr, nullptr);
    std::string resultat(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texte.data(), int(texte.size()), resultat.data(), n, nullptr, nullptr);
    return resultat;
}

/// Console programs write in the OEM code page when their output is a pipe.
std::string depuis_oem(const std::string &octets)
{
    if (octets.empty())
        return {};
    const int n = MultiByteToWideChar(CP_OEMCP, 0, octets.data(), int(octets.size()), nullptr, 0);
    std::wstring texte_large(size_t(n), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, octets.data(), int(octets.size()), texte_large.data(), n);
    return utf8(texte_large);
}

/// The system's own wording of an error code, in the user's language.
std::string texte_erreur(DWORD code)
{
    wchar_t *tampon = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&tampon), 0, nullptr);
    std::wstring message = (n && tampon) ? std::wstring(tampon, n) : std::wstring();
    if (tampon)
        LocalFree(tampon);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "erreur " + std::to_string(code);
    return utf8(message) + " (" + std::to_string(code) + ")";
}

[[noreturn]] void echouer(DWORD code)
{
    throw std::runtime_error(texte_erreur(code));
}

void fermer(HANDLE &poignee)
{
    if (poignee && poignee != INVALID_HANDLE_VALUE)
        CloseHandle(poignee);
    poignee = nullptr;
}

/// Creates or opens the named mutex. True when it existed before the call: opened, or
/// refused to us because its holder (an elevated watcher) does not let us open it.
bool mutex_existe(const std::string &nom, HANDLE &mutex)
{
    SetLastError(ERROR_SUCCESS);
    mutex = CreateMutexW(nullptr, FALSE, large(nom).c_str());
    const DWORD erreur = GetLastError();
    return erreur == ERROR_ALREADY_EXISTS || (!mutex && erreur == ERROR_ACCESS_DENIED);
}

/// Reads one pipe to its end on a thread of its own, so that neither stream can fill
/// up and block the child while the other is read.
struct Lecture {
    HANDLE tube = nullptr;
    std::string octets;
    volatile LONG arret = 0; ///< raised to end the reading between two reads
};

DWORD WINAPI lire_tube(LPVOID parametre)
{
    auto *lecture = static_cast<Lecture *>(parametre);
    char tampon[4096];
    DWORD lus = 0;
    while (!InterlockedCompareExchange(&lecture->arret, 0, 0)
           && ReadFile(lecture->tube, tampon, sizeof tampon, &lus, nullptr) && lus > 0)
        lecture->octets.append(tampon, lus);
    return 0;
}

class PlateformeWindows final : public Plateforme
{
public:
    std::string executable() override
    {
        std::wstring chemin(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, chemin.data(), DWORD(chemin.size()));
            if (n == 0)
                return {};
            if (n < chemin.size()) {
                chemin.resize(n);
                return utf8(chemin);
            }
            chemin.resize(chemin.size() * 2);
        }
    }

    std::string dossier_systeme() override
    {
        wchar_t dossier[MAX_PATH];
        const UINT n = GetSystemDirectoryW(dossier, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            echouer(GetLastError());
        return utf8(std::wstring(dossier, n));
    }

    bool mutex_present(const std::string &nom) override
    {
        HANDLE mutex = nullptr;
        const bool present = mutex_existe(nom, mutex);
        fermer(mutex);
        return present;
    }

    bool prendre_mutex(const std::string &nom) override
    {
        HANDLE mutex = nullptr;
        if (mutex_existe(nom, mutex) || !mutex) {
            fermer(mutex);
            return false;
        }
        // Never released: it vanishes with the process.
        mutex_garde_ = mutex;
        return true;
    }

    Sortie executer(const std::string &executable, const std::string &ligne, int delai_ms) override
    {
        SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE sortie_lue = nullptr, sortie_ecrite = nullptr, erreur_lue = nullptr, erreur_ecrite = nullptr;
        if (!CreatePipe(&sortie_lue, &sortie_ecrite, &heritable, 0))
            return {1, texte_erreur(GetLastError())};
        if (!CreatePipe(&erreur_lue, &erreur_ecrite, &heritable, 0)) {
            const DWORD code = GetLastError();
            fermer(sortie_lue);
            fermer(sortie_ecrite);
            return {1, texte_erreur(code)};
        }
        // Only the child's ends are inherited.
        SetHandleInformation(sortie_lue, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(erreur_lue, HANDLE_FLAG_INHERIT, 0);
        HANDLE entree = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &heritable,
                                    OPEN_EXISTING, 0, nullptr);

        STARTUPINFOW demarrage{};
        demarrage.cb = sizeof demarrage;
        demarrage.dwFlags = STARTF_USESTDHANDLES;
        demarrage.hStdInput = entree;
        demarrage.hStdOutput = sortie_ecrite;
        demarrage.hStdError = erreur_ecrite;
        PROCESS_INFORMATION processus{};
        const std::wstring application = large(executable);
        std::wstring commande = large(ligne);
        const BOOL parti = CreateProcessW(application.c_str(), commande.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &demarrage, &processus);
        const DWORD code_depart = GetLastError();
        fermer(sortie_ecrite);
        fermer(erreur_ecrite);
        fermer(entree);
        if (!parti) {
            fermer(sortie_lue);
            fermer(erreur_lue);
            return {1, texte_erreur(code_depart)};
        }
        CloseHandle(processus.hThread);

        Lecture sortie{sortie_lue, {}}, erreur{erreur_lue, {}};
        HANDLE lecteurs[2] = {CreateThread(nullptr, 0, lire_tube, &sortie, 0, nullptr),
                              CreateThread(nullptr, 0, lire_tube, &erreur, 0, nullptr)};

        Sortie resultat;
        bool tue = false;
        if (WaitForSingleObject(processus.hProcess, DWORD(delai_ms)) != WAIT_OBJECT_0) {
            TerminateProcess(processus.hProcess, 1);
            WaitForSingleObject(processus.hProcess, 5000);
            tue = true;
        } else {
            DWORD code = 1;
            GetExitCodeProcess(processus.hProcess, &code);
            resultat.code = int(code);
        }
        CloseHandle(processus.hProcess);

        // A grandchild that kept the pipes open must not hold us: give the readers a
        // moment, then cut their reads short. One cancel can fall between two reads
        // and cancel nothing, and a grandchild that keeps writing never lets a read
        // block: the reader is told to stop, and cancelled until it has ended.
        const ULONGLONG limite = GetTickCount64() + 5000;
        Lecture *lectures[2] = {&sortie, &erreur};
        for (int i = 0; i < 2; ++i) {
            HANDLE &lecteur = lecteurs[i];
            if (!lecteur)
                continue;
            const ULONGLONG reste = limite - std::min(limite, GetTickCount64());
            if (WaitForSingleObject(lecteur, DWORD(reste)) != WAIT_OBJECT_0) {
                InterlockedExchange(&lectures[i]->arret, 1);
                do
                    CancelSynchronousIo(lecteur);
                while (WaitForSingleObject(lecteur, 20) == WAIT_TIMEOUT);
            }
            fermer(lecteur);
        }
        fermer(sortie_lue);
        fermer(erreur_lue);

        if (tue) {
            resultat.code = 1;
            resultat.texte = "délai de " + std::to_string(delai_ms / 1000) + " s dépassé, commande interrompue";
        } else {
            resultat.texte = depuis_oem(sortie.octets) + depuis_oem(erreur.octets);
        }
        return resultat;
    }

    Elevation executer_eleve(const std::string &executable, const std::vector<std::string> &liste,
                             const std::string &dossier, int delai_ms) override
    {
        const std::wstring fichier = large(executable), arguments = large(_parametres_windows(liste)),
                           repertoire = large(dossier);
        SHELLEXECUTEINFOW execution{};
        execution.cbSize = sizeof execution;
        execution.fMask = SEE_MASK_NOCLOSEPROCESS;
        execution.lpVerb = L"runas";
        execution.lpFile = fichier.c_str();
        execution.lpParameters = arguments.c_str();
        execution.lpDirectory = repertoire.c_str();
        execution.nShow = SW_HIDE;
        if (!ShellExecuteExW(&execution))
            return {Fin::refusee, 0, GetLastError(), {}};
        if (!execution.hProcess)
            return {Fin::sans_processus, 0, 0, {}};
        if (WaitForSingleObject(execution.hProcess, DWORD(delai_ms)) != WAIT_OBJECT_0) {
            // The elevated process is left to finish on its own.
            CloseHandle(execution.hProcess);
            return {Fin::delai_depasse, 0, 0, {}};
        }
        DWORD code = 1;
        GetExitCodeProcess(execution.hProcess, &code);
        CloseHandle(execution.hProcess);
        return {Fin::terminee, int(code), 0, {}};
    }

    void lancer(const std::string &executable, const std::string &ligne, const std::string &dossier,
                bool sans_fenetre) override
    {
        const std::wstring application = large(executable), repertoire = large(dossier);
        std::wstring commande = large(ligne);
        STARTUPINFOW demarrage{};
        demarrage.cb = sizeof demarrage;
        PROCESS_INFORMATION processus{};
        if (!CreateProcessW(application.c_str(), commande.data(), nullptr, nullptr, FALSE,
                            sans_fenetre ? CREATE_NO_WINDOW : 0, nullptr,
                            repertoire.empty() ? nullptr : repertoire.c_str(), &demarrage, &processus))
            echouer(GetLastError());
        CloseHandle(processus.hThread);
        CloseHandle(processus.hProcess);
    }

    void ecrire_valeur_utilisateur(const std::string &cle, const std::string &nom,
                                   const std::string &donnee) override
    {
        HKEY ouverte = nullptr;
        LONG code = RegOpenKeyExW(HKEY_CURRENT_USER, large(cle).c_str(), 0, KEY_SET_VALUE, &ouverte);
        if (code != ERROR_SUCCESS)
            echouer(DWORD(code));
        const std::wstring valeur = large(donnee);
        code = RegSetValueExW(ouverte, large(nom).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(valeur.c_str()),
                              DWORD((valeur.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(ouverte);
        if (code != ERROR_SUCCESS)
            echouer(DWORD(code));
    }

    void effacer_valeur_utilisateur(const std::string &cle, const std::string &nom) override
    {
        HKEY ouverte = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, large(cle).c_str(), 0, KEY_SET_VALUE, &ouverte) != ERROR_SUCCESS)
            return;
        RegDeleteValueW(ouverte, large(nom).c_str());
        RegCloseKey(ouverte);
    }

    std::optional<std::vector<std::string>> imprimantes_locales() override
    {
        // The list may grow between the call that sizes it and the one that fills it.
        for (int essai = 0; essai < 3; ++essai) {
            DWORD taille = 0, nombre = 0;
            if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &taille, &nombre))
                return std::vector<std::string>();
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || taille == 0)
                return std::nullopt;
            std::vector<BYTE> tampon(taille);
            if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, tampon.data(), taille, &taille, &nombre)) {
                if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
                    continue;
                return std::nullopt;
            }
            std::vector<std::string> noms;
            const auto *infos = reinterpret_cast<const PRINTER_INFO_1W *>(tampon.data());
            for (DWORD i = 0; i < nombre; ++i)
                if (infos[i].pName)
                    noms.push_back(utf8(infos[i].pName));
            return noms;
        }
        return std::nullopt;
    }

    void creer_dossier(const std::string &chemin) override
    {
        std::wstring complet = large(chemin);
        while (complet.size() > 3 && (complet.back() == L'\\' || complet.back() == L'/'))
            complet.pop_back();
        // Each level in turn; the levels above may fail for their own reasons (a drive,
        // a share's root refused to us): only the last one must end up a folder.
        for (size_t fin = complet.find_first_of(L"\\/", 1); fin != std::wstring::npos;
             fin = complet.find_first_of(L"\\/", fin + 1))
            CreateDirectoryW(complet.substr(0, fin).c_str(), nullptr);
        if (CreateDirectoryW(complet.c_str(), nullptr))
            return;
        const DWORD code = GetLastError();
        const DWORD attributs = GetFileAttributesW(complet.c_str());
        if (attributs == INVALID_FILE_ATTRIBUTES || !(attributs & FILE_ATTRIBUTE_DIRECTORY))
            echouer(code);
    }

    void remplacer(const std::string &source, const std::string &destination) override
    {
        if (!MoveFileExW(large(source).c_str(), large(destination).c_str(), MOVEFILE_REPLACE_EXISTING))
            echouer(GetLastError());
    }

private:
    HANDLE mutex_garde_ = nullptr;
};

} // namespace

Plateforme &plateforme_windows()
{
    static PlateformeWindows plateforme;
    return plateforme;
}

std::string _parametres_windows(const std::vector<std::string> &arguments)
{
    std::string ligne;
    for (const std::string &argument : arguments) {
        if (!ligne.empty())
            ligne += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
            ligne += argument;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and before the closing one.
        ligne += '"';
        size_t barres = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++barres;
                continue;
            }
            ligne.append(c == '"' ? barres * 2 + 1 : barres, '\\');
            ligne += c;
            barres = 0;
        }
        ligne.append(barres * 2, '\\');
        ligne += '"';
    }
    return ligne;
}

std::vector<std::string> arguments_windows()
{
    int nombre = 0;
    LPWSTR *liste = CommandLineToArgvW(GetCommandLineW(), &nombre);
    std::vector<std::string> arguments;
    if (!liste)
        return arguments;
    for (int i = 1; i < nombre; ++i)
        arguments.push_back(utf8(liste[i]));
    LocalFree(liste);
    return arguments;
}

} // namespace driver_velinor
