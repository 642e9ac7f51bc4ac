#pragma once

// A small test harness for the Windows layers, built with MinGW and run under Wine by
// scripts/verifier_windows.sh: no Qt, a table of cases, and the program itself as the
// outside process that the cases need (started again with a role as first argument).
//
// A case fails by throwing `Echec`; a facility that this system (Wine) lacks is reported
// by throwing `Absent`: told in the output, never counted as passed.

#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace harnais {

struct Echec {
    std::string texte;
};
struct Absent {
    std::string raison;
};

struct Cas {
    const char *nom;
    void (*executer)();
};

/// A role of the program when it is started as a child: its arguments after the role's name.
struct Role {
    const wchar_t *nom;
    int (*executer)(const std::vector<std::wstring> &arguments);
};

inline std::wstring large(const std::string &texte)
{
    if (texte.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, texte.data(), int(texte.size()), nullptr, 0);
    std::wstring r(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texte.data(), int(texte.size()), r.data(), n);
    return r;
}

inline std::string utf8(const std::wstring &texte)
{
    if (texte.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, texte.data(), int(texte.size()), nullptr, 0, nullptr, nullptr);
    std::string r(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texte.data(), int(texte.size()), r.data(), n, nullptr, nullptr);
    return r;
}

#define VERIFIER(condition)                                                                                    \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            throw harnais::Echec{std::string(__FILE__) + ":" + std::to_string(__LINE__) + " : " #condition};  \
    } while (0)

#define VERIFIER_MSG(condition, message)                                                                       \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            throw harnais::Echec{std::string(__FILE__) + ":" + std::to_string(__LINE__) + " : " #condition    \
                                 + " — " + (message)};                                                         \
    } while (0)

/// Milliseconds since the system started.
inline unsigned long long maintenant_ms()
{
    return GetTickCount64();
}

/// The running program's own path.
inline std::wstring soi()
{
    wchar_t chemin[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, chemin, DWORD(std::size(chemin)));
    return std::wstring(chemin, n);
}

/// `texte` quoted for a command line when it needs it (no quote or trailing backslash inside).
inline std::wstring entre_guillemets(const std::wstring &texte)
{
    if (!texte.empty() && texte.find_first_of(L" \t\"") == std::wstring::npos)
        return texte;
    return L"\"" + texte + L"\"";
}

/// The command line that starts this program in `role` with `arguments`.
inline std::wstring ligne_role(const std::wstring &role, const std::vector<std::wstring> &arguments = {})
{
    std::wstring ligne = entre_guillemets(soi()) + L" " + role;
    for (const std::wstring &a : arguments)
        ligne += L" " + entre_guillemets(a);
    return ligne;
}

/// A child process of this program, ended (if still running) and closed with the object.
class Enfant
{
public:
    Enfant(const std::wstring &role, const std::vector<std::wstring> &arguments = {}, DWORD drapeaux = 0)
    {
        std::wstring ligne = ligne_role(role, arguments);
        STARTUPINFOW demarrage{};
        demarrage.cb = sizeof demarrage;
        if (!CreateProcessW(soi().c_str(), ligne.data(), nullptr, nullptr, FALSE, drapeaux, nullptr, nullptr,
                            &demarrage, &infos_))
            throw Echec{"CreateProcessW : erreur " + std::to_string(GetLastError())};
    }
    ~Enfant()
    {
        if (infos_.hProcess) {
            if (WaitForSingleObject(infos_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(infos_.hProcess, 99);
            WaitForSingleObject(infos_.hProcess, 5000);
            CloseHandle(infos_.hProcess);
            CloseHandle(infos_.hThread);
        }
    }
    Enfant(const Enfant &) = delete;
    Enfant &operator=(const Enfant &) = delete;

    HANDLE processus() const { return infos_.hProcess; }
    HANDLE fil() const { return infos_.hThread; }
    DWORD pid() const { return infos_.dwProcessId; }
    /// Exit code once ended within `delai_ms`; -1 when still running.
    long attendre(DWORD delai_ms)
    {
        if (WaitForSingleObject(infos_.hProcess, delai_ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(infos_.hProcess, &code);
        return long(code);
    }
    void tuer()
    {
        TerminateProcess(infos_.hProcess, 99);
        WaitForSingleObject(infos_.hProcess, 5000);
    }

private:
    PROCESS_INFORMATION infos_{};
};

/// A named event, created unsignalled; a child opens it by name to signal readiness.
class Evenement
{
public:
    explicit Evenement(const std::wstring &nom) : nom_(nom), h_(CreateEventW(nullptr, TRUE, FALSE, nom.c_str())) {}
    ~Evenement() { CloseHandle(h_); }
    const std::wstring &nom() const { return nom_; }
    bool attendre(DWORD delai_ms) { return WaitForSingleObject(h_, delai_ms) == WAIT_OBJECT_0; }
    void signaler() { SetEvent(h_); }

private:
    std::wstring nom_;
    HANDLE h_;
};

/// Signals the event `nom` created by the parent.
inline void signaler(const std::wstring &nom)
{
    if (HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, nom.c_str())) {
        SetEvent(e);
        CloseHandle(e);
    }
}

/// A name unique to this run, for events and mutexes.
inline std::wstring nom_unique(const wchar_t *base)
{
    static int rang = 0;
    return std::wstring(L"Local\\") + base + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_"
        + std::to_wstring(++rang);
}

/// Whether process `pid` still runs.
inline bool vivant(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return false;
    const bool en_cours = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return en_cours;
}

/// Waits up to `delai_ms` for process `pid` to end; true when it has.
inline bool attendre_fin(DWORD pid, DWORD delai_ms)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return true;
    const bool fini = WaitForSingleObject(h, delai_ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return fini;
}

/// A new, empty folder of this run under the system's temporary folder, named with
/// `nom` (which may hold any script).
inline std::wstring dossier_temporaire(const std::wstring &nom)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Process ids come back from one run to the next: a counter makes the name new.
    for (unsigned rang = 0; rang < 1000; ++rang) {
        const std::wstring dossier = std::wstring(base) + L"velinor_" + std::to_wstring(GetCurrentProcessId()) + L"_"
            + std::to_wstring(rang) + L"_" + nom;
        if (CreateDirectoryW(dossier.c_str(), nullptr))
            return dossier;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw Echec{"dossier temporaire impossible : erreur " + std::to_string(GetLastError())};
}

inline bool ecrire_fichier(const std::wstring &chemin, const std::string &contenu)
{
    HANDLE h = CreateFileW(chemin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD ecrits = 0;
    const bool ok = WriteFile(h, contenu.data(), DWORD(contenu.size()), &ecrits, nullptr) && ecrits == contenu.size();
    CloseHandle(h);
    return ok;
}

/// The file's bytes, or "<absent>" when it cannot be opened.
inline std::string lire_fichier(const std::wstring &chemin)
{
    HANDLE h = CreateFileW(chemin.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<absent>";
    std::string contenu;
    char tampon[4096];
    DWORD lus = 0;
    while (ReadFile(h, tampon, sizeof tampon, &lus, nullptr) && lus > 0)
        contenu.append(tampon, lus);
    CloseHandle(h);
    return contenu;
}

inline bool existe(const std::wstring &chemin)
{
    return GetFileAttributesW(chemin.c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// The handles this process holds, counted by asking after each possible value
/// (Wine answers GetProcessHandleCount with 0).
inline DWORD poignees()
{
    DWORD n = 0, drapeaux = 0;
    for (ULONG_PTR valeur = 4; valeur < 65536; valeur += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(valeur), &drapeaux))
            ++n;
    if (n == 0)
        throw Absent{"aucune poignée ne se laisse compter"};
    return n;
}

/// Runs the role named by the first argument, or else every case; the process's exit code.
inline int principal(const char *programme, const std::vector<Cas> &cas, const std::vector<Role> &roles = {})
{
    int nombre = 0;
    LPWSTR *liste = CommandLineToArgvW(GetCommandLineW(), &nombre);
    std::vector<std::wstring> arguments;
    for (int i = 1; i < nombre; ++i)
        arguments.emplace_back(liste[i]);
    LocalFree(liste);
    if (!arguments.empty()) {
        for (const Role &role : roles)
            if (arguments[0] == role.nom)
                return role.executer(std::vector<std::wstring>(arguments.begin() + 1, arguments.end()));
        std::fprintf(stderr, "%s : rôle inconnu %s\n", programme, utf8(arguments[0]).c_str());
        return 64;
    }

    // Never a dialog box for a crash or a missing disk: a test must fail, not wait.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    int echecs = 0, absents = 0;
    for (const Cas &c : cas) {
        const unsigned long long debut = maintenant_ms();
        std::string ligne;
        try {
            c.executer();
            ligne = "  ok      ";
        } catch (const Echec &e) {
            ++echecs;
            ligne = "  ÉCHEC   " + std::string(c.nom) + " : " + e.texte + "\n";
        } catch (const Absent &a) {
            ++absents;
            ligne = "  ABSENT  " + std::string(c.nom) + " (ce système ne le fournit pas) : " + a.raison + "\n";
        } catch (const std::exception &e) {
            ++echecs;
            ligne = "  ÉCHEC   " + std::string(c.nom) + " : exception " + e.what() + "\n";
        } catch (...) {
            ++echecs;
            ligne = "  ÉCHEC   " + std::string(c.nom) + " : exception inconnue\n";
        }
        if (ligne.rfind("  ok", 0) == 0)
            ligne += std::string(c.nom) + " (" + std::to_string(maintenant_ms() - debut) + " ms)\n";
        std::fputs(ligne.c_str(), stdout);
        std::fflush(stdout);
    }
    std::printf("%s : %zu cas, %d échec(s), %d absent(s) sous ce système\n", programme, cas.size(), echecs, absents);
    return echecs ? 1 : 0;
}

} // namespace harnais
