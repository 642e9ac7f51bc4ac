// The virtual printer's system facilities on Linux: processes by fork and exec (argument
// lists, never a shell), the elevation through pkexec, the watcher's lock by flock, the
// logon start by an XDG autostart entry and the printers by asking CUPS. Qt-free, like
// the Win32 side.

#include "printer/plateforme_imprimante.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace driver_velinor {

namespace {

// The message is built from errno at the moment of the throw, so a caller that makes other calls
// after the failure must restore errno first, as `lancer` and `ecrire_valeur_utilisateur` do.
[[noreturn]] void echouer_errno(const std::string &quoi)
{
    throw std::runtime_error(quoi + " : " + std::strerror(errno));
}

// Points `fd` at /dev/null. When the open itself returns `fd` (because `fd` was closed and is the
// lowest free number), it is already in place and nothing is duplicated. When /dev/null cannot be
// opened, `fd` is left as it was.
void vers_nul(int fd, int mode)
{
    const int nul = open("/dev/null", mode);
    if (nul >= 0 && nul != fd) {
        dup2(nul, fd);
        close(nul);
    }
}

// The pointers aim into the strings of `arguments`, so that vector must stay alive and unchanged
// until exec. The null entry ends the list, as execv requires.
std::vector<char *> argv_de(std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// `fini` means the output reached end-of-file before the limit. `lance` is false only when a pipe,
// fork or exec failed. `code` keeps 1 unless a normal exit was seen.
struct Execution {
    int code = 1;
    std::string texte;
    bool fini = false;
    bool lance = true; ///< false when the program could not be started at all
};

/// Runs `programme` with `arguments` (its name first), output captured, killed after `delai_ms`.
Execution executer_liste(const std::string &programme, std::vector<std::string> arguments, int delai_ms)
{
    // Both pipes are close-on-exec. A successful exec closes the child's end of `erreur`, and the
    // parent's read sees end-of-file. A failed exec leaves it open long enough for the child to
    // write errno.
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0)
        return {1, std::string("pipe : ") + std::strerror(errno), true, false};
    int erreur[2];
    if (pipe2(erreur, O_CLOEXEC) != 0) {
        close(tube[0]);
        close(tube[1]);
        return {1, std::string("pipe : ") + std::strerror(errno), true, false};
    }
    std::vector<char *> argv = argv_de(arguments);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {tube[0], tube[1], erreur[0], erreur[1]})
            close(fd);
        return {1, std::string("fork : ") + std::strerror(errno), true, false};
    }
    if (pid == 0) {
        // The child leads its own process group, so `kill(-pid)` on a timeout also reaches any
        // processes it started.
        setpgid(0, 0);
        vers_nul(STDIN_FILENO, O_RDONLY);
        // Both streams share one pipe, so `texte` holds them interleaved in the order they were
        // written.
        dup2(tube[1], STDOUT_FILENO);
        dup2(tube[1], STDERR_FILENO);
        execv(programme.c_str(), argv.data());
        const int e = errno;
        (void)!write(erreur[1], &e, sizeof e);
        _exit(127);
    }
    close(tube[1]);
    close(erreur[1]);
    int e = 0;
    // This read blocks until exec either succeeds (0 bytes) or fails (exactly one int, the child's
    // errno).
    const bool exec_rate = read(erreur[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    close(erreur[0]);

    Execution r;
    // Reads until end-of-file or the deadline. A poll timeout or error ends the loop with `fini`
    // false. End-of-file comes only once every holder of the write end has closed it, including
    // descendants that kept the child's output.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delai_ms);
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
                               limite - std::chrono::steady_clock::now()).count();
        if (reste <= 0)
            break;
        pollfd p{tube[0], POLLIN, 0};
        // poll takes an int timeout, so the remaining milliseconds are clamped to INT_MAX.
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(reste, INT_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char tampon[4096];
        const ssize_t lu = read(tube[0], tampon, sizeof tampon);
        if (lu < 0 && errno == EINTR)
            continue;
        if (lu <= 0) {
            r.fini = true;
            break;
        }
        r.texte.append(tampon, static_cast<size_t>(lu));
    }
    close(tube[0]);
    // Only an unfinished run is killed. After end-of-file, the wait below has no time limit.
    if (!r.fini)
        kill(-pid, SIGKILL);
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    // A failed exec is reported as not started, with the exec error's text. Any output is
    // discarded.
    if (exec_rate)
        return {1, programme + " : " + std::strerror(e), true, false};
    // A timeout keeps `lance` at its default of true, with code 1 and what was read so far.
    if (!r.fini)
        return {1, r.texte + "\ndélai dépassé", false};
    // A process ended by a signal counts as exit code 1.
    r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : 1;
    return r;
}

/// Splits a command line built by the Windows rules (the portable logic's form) back into
/// its arguments.
std::vector<std::string> arguments_de(const std::string &ligne)
{
    std::vector<std::string> r;
    size_t i = 0;
    const size_t n = ligne.size();
    // Windows rules: 2n backslashes before a quote give n backslashes and toggle quoting, and 2n+1
    // give n backslashes and a literal quote. Backslashes elsewhere are literal. For example,
    // `a\\"b c"` yields the single argument `a\b c`. A bare `""` yields an empty argument.
    while (i < n) {
        while (i < n && (ligne[i] == ' ' || ligne[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string a;
        bool entre = false;
        while (i < n && (entre || (ligne[i] != ' ' && ligne[i] != '\t'))) {
            size_t barres = 0;
            while (i < n && ligne[i] == '\\') {
                ++barres;
                ++i;
            }
            if (i < n && ligne[i] == '"') {
                a.append(barres / 2, '\\');
                if (barres % 2) {
                    a += '"';
                } else {
                    entre = !entre;
                }
                ++i;
            } else {
                a.append(barres, '\\');
                // Blanks end the argument only outside quotes. That is checked again by the
                // enclosing loop.
                if (i < n && (entre || (ligne[i] != ' ' && ligne[i] != '\t')))
                    a += ligne[i++];
            }
        }
        r.push_back(a);
    }
    return r;
}

std::string dossier_config()
{
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise $HOME/.config is used,
    // or "/.config" when HOME is unset.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char *maison = std::getenv("HOME");
    return std::string(maison ? maison : "") + "/.config";
}

/// One argument of a desktop entry's Exec key: quoted by the Exec rules, then its
/// backslashes doubled by the rules of the file's strings.
std::string argument_exec(const std::string &a)
{
    // Two layers of escaping: the Exec key's quoting, then the desktop file's string unescaping.
    // So `a"b` is written as `"a\\"b"`, a backslash becomes four, and % becomes %% so it is not
    // read as a field code.
    std::string r = "\"";
    for (char c : a) {
        if (c == '"' || c == '`' || c == '$')
            r += std::string("\\\\") + c;
        else if (c == '\\')
            r += "\\\\\\\\";
        else if (c == '%')
            r += "%%";
        else
            r += c;
    }
    return r + '"';
}

void mkdir_p(const std::string &chemin, mode_t mode)
{
    std::string partiel;
    size_t debut = 0;
    // Creates every prefix ending before a '/'. For "/a/b" these are "", "/a" and "/a/b", and the
    // empty one is skipped. EEXIST is tolerated at each step.
    while (debut <= chemin.size()) {
        const size_t fin = chemin.find('/', debut);
        partiel = chemin.substr(0, fin == std::string::npos ? chemin.size() : fin);
        if (!partiel.empty() && mkdir(partiel.c_str(), mode) != 0 && errno != EEXIST)
            echouer_errno(partiel);
        if (fin == std::string::npos)
            break;
        debut = fin + 1;
    }
    // EEXIST also comes from an existing file, so the final path is checked to be a directory.
    struct stat etat {};
    if (stat(chemin.c_str(), &etat) != 0)
        echouer_errno(chemin);
    if (!S_ISDIR(etat.st_mode)) {
        errno = ENOTDIR;
        echouer_errno(chemin);
    }
}

class PlateformeLinux : public Plateforme
{
public:
    explicit PlateformeLinux(std::string verrou) : verrou_(std::move(verrou)) {}

    Systeme systeme() const override { return Systeme::cups; }

    std::string executable() override
    {
        char tampon[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", tampon, sizeof tampon - 1);
        // readlink writes no terminator, so the returned length bounds the string.
        if (n <= 0)
            echouer_errno("/proc/self/exe");
        return std::string(tampon, static_cast<size_t>(n));
    }

    std::string dossier_systeme() override { return "/usr/sbin"; }

    bool mutex_present(const std::string &) override
    {
        // The name is ignored: the lock file stands for the mutex. O_NOFOLLOW refuses a symbolic
        // link at that path.
        const int fd = open(verrou_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false; // no lock file: no watcher ever ran with this data folder
        // A non-blocking shared lock fails with EWOULDBLOCK only while an exclusive lock is held
        // elsewhere. Any other failure counts as absent. Closing the descriptor drops the probe's
        // own lock at once.
        const bool pris = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
        return pris;
    }

    bool prendre_mutex(const std::string &) override
    {
        const std::string dossier = verrou_.substr(0, verrou_.rfind('/'));
        try {
            mkdir_p(dossier, 0700);
        } catch (const std::exception &) {
            return false;
        }
        // The descriptor is never closed. Closing it would release the exclusive lock, which is
        // held for the rest of the process.
        const int fd = open(verrou_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return false;
        }
        return true; // kept open, hence held, until the process ends
    }

    Sortie executer(const std::string &programme, const std::string &ligne, int delai_ms) override
    {
        // The line is split back into a list and run by execv, with no shell in between.
        const Execution e = executer_liste(programme, arguments_de(ligne), delai_ms);
        return {e.code, e.texte};
    }

    Elevation executer_eleve(const std::string &programme, const std::vector<std::string> &liste,
                             const std::string &, int delai_ms) override
    {
        // Handed on as a list: no quoting to get wrong between here and the elevated half.
        std::vector<std::string> arguments = liste;
        std::string lanceur = programme;
        // When already root, the program runs directly with its own path as its name. Otherwise
        // pkexec is given the program's path followed by the arguments. The working folder
        // parameter is unused.
        if (geteuid() == 0) {
            arguments.insert(arguments.begin(), programme);
        } else {
            // pkexec wants the program's full path and gives it a clean environment.
            lanceur = "/usr/bin/pkexec";
            arguments.insert(arguments.begin(), {lanceur, programme});
        }
        const Execution e = executer_liste(lanceur, arguments, delai_ms);
        // Failing to start gives `refusee` with `erreur` 0. When pkexec runs the program, codes
        // 126 and 127 become `refusee` with the code in `erreur`. Run directly, those codes are
        // the program's own.
        if (!e.lance)
            return {Fin::refusee, 0, 0, e.texte};
        if (!e.fini)
            return {Fin::delai_depasse, 0, 0, e.texte};
        // pkexec: 126 when the person dismissed the prompt, 127 when not authorised.
        if (lanceur != programme && (e.code == 126 || e.code == 127))
            return {Fin::refusee, 0, static_cast<unsigned long>(e.code), e.texte};
        return {Fin::terminee, e.code, 0, e.texte};
    }

    void lancer(const std::string &programme, const std::string &ligne, const std::string &dossier,
                bool) override
    {
        std::vector<std::string> arguments = arguments_de(ligne);
        std::vector<char *> argv = argv_de(arguments);
        int erreur[2];
        if (pipe2(erreur, O_CLOEXEC) != 0)
            echouer_errno("pipe");
        // Twice forked: the program outlives nobody's wait and leaves no zombie behind.
        const pid_t pid = fork();
        if (pid < 0) {
            close(erreur[0]);
            close(erreur[1]);
            echouer_errno("fork");
        }
        if (pid == 0) {
            if (fork() != 0)
                _exit(0);
            // setsid detaches the program from this process's session and terminal.
            setsid();
            int e = 0;
            if (!dossier.empty() && chdir(dossier.c_str()) != 0) {
                e = errno;
            } else {
                vers_nul(STDIN_FILENO, O_RDONLY);
                vers_nul(STDOUT_FILENO, O_WRONLY);
                vers_nul(STDERR_FILENO, O_WRONLY);
                // Every descriptor from 3 up to the limit (capped at 65536) is closed except the
                // error pipe's write end, which must stay open to report a failed chdir or exec.
                const int garde = erreur[1];
                const long max = sysconf(_SC_OPEN_MAX);
                for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
                    if (fd != garde)
                        close(fd);
                execv(programme.c_str(), argv.data());
                e = errno;
            }
            (void)!write(erreur[1], &e, sizeof e);
            _exit(127);
        }
        close(erreur[1]);
        int statut = 0;
        while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
        }
        int e = 0;
        // Read after the intermediate child has exited. It blocks until the grandchild's exec
        // closes the write end (end-of-file) or the grandchild writes its errno.
        const bool rate = read(erreur[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
        close(erreur[0]);
        if (rate) {
            errno = e;
            echouer_errno(programme);
        }
    }

    void ecrire_valeur_utilisateur(const std::string &, const std::string &, const std::string &donnee) override
    {
        // The registry key and value name are unused. `donnee` is a command line in Windows form,
        // rewritten as an XDG autostart entry's Exec.
        const std::string dossier = dossier_config() + "/autostart";
        mkdir_p(dossier, 0700);
        std::string exec;
        for (const std::string &a : arguments_de(donnee))
            exec += (exec.empty() ? "" : " ") + argument_exec(a);
        const std::string contenu = "[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=Velinor — imprimante virtuelle\n"
                                    "Comment=Reçoit les impressions envoyées à l'imprimante « Velinor »\n"
                                    "Exec=" + exec + "\n"
                                    "NoDisplay=true\n"
                                    "Terminal=false\n"
                                    "X-GNOME-Autostart-enabled=true\n";
        const std::string fichier = entree_autostart();
        const std::string temporaire = fichier + ".tmp";
        // The entry is written to a temporary file and renamed over the old one, so it is replaced
        // in one step. On failure, errno is saved across the unlink of the temporary file.
        const int fd = open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            echouer_errno(temporaire);
        const bool ok = write(fd, contenu.data(), contenu.size()) == static_cast<ssize_t>(contenu.size());
        if (close(fd) != 0 || !ok || rename(temporaire.c_str(), fichier.c_str()) != 0) {
            const int e = errno;
            unlink(temporaire.c_str());
            errno = e;
            echouer_errno(fichier);
        }
    }

    void effacer_valeur_utilisateur(const std::string &, const std::string &) override
    {
        unlink(entree_autostart().c_str());
    }

    std::optional<std::vector<std::string>> imprimantes_locales() override
    {
        // lpstat -e prints one destination per line. Empty lines are skipped, and a last line
        // without a newline is kept. A timeout after 30 s or a non-zero code gives nothing.
        const Execution e = executer_liste("/usr/bin/lpstat", {"lpstat", "-e"}, 30000);
        if (!e.fini || e.code != 0)
            return std::nullopt;
        std::vector<std::string> noms;
        size_t debut = 0;
        while (debut < e.texte.size()) {
            size_t fin = e.texte.find('\n', debut);
            if (fin == std::string::npos)
                fin = e.texte.size();
            if (fin > debut)
                noms.push_back(e.texte.substr(debut, fin - debut));
            debut = fin + 1;
        }
        return noms;
    }

    void creer_dossier(const std::string &chemin) override { mkdir_p(chemin, 0755); }

    void remplacer(const std::string &source, const std::string &destination) override
    {
        // rename replaces `destination` in one step. It fails across file systems, leaving
        // `source` in place.
        if (rename(source.c_str(), destination.c_str()) != 0)
            echouer_errno(source);
    }

private:
    static std::string entree_autostart() { return dossier_config() + "/autostart/velinor-guetteur.desktop"; }

    std::string verrou_;
};

} // namespace

Plateforme &plateforme_linux(const std::string &verrou)
{
    // Built on the first call. Later calls return the same object and their `verrou` is not used.
    static PlateformeLinux plateforme(verrou);
    return plateforme;
}

std::vector<std::string> _arguments_ligne(const std::string &ligne)
{
    return arguments_de(ligne);
}

} // namespace driver_velinor
