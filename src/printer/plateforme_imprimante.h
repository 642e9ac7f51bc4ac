#pragma once

// The few system facilities the virtual printer needs, behind one small interface so
// that its logic runs (and is tested) anywhere. Qt-free: the Windows side is plain Win32.
// Every text crossing this interface is UTF-8; failures that carry a system message are
// thrown as std::runtime_error.

#include <optional>
#include <string>
#include <vector>

namespace driver_velinor {

class Plateforme
{
public:
    /// Exit code of a finished process and its output (standard output, then standard error).
    struct Sortie {
        int code = 1;
        std::string texte;
    };

    /// How an elevated run ended.
    enum class Fin {
        refusee,        ///< the start failed or the user cancelled the elevation prompt
        sans_processus, ///< started, but no process handle came back
        delai_depasse,  ///< still running (or the wait failed) when the limit came
        terminee,       ///< ended; `code` is its exit code
    };
    struct Elevation {
        Fin fin = Fin::refusee;
        int code = 0;
        unsigned long erreur = 0; ///< the system's last error code when `fin` is `refusee`
        /// What it wrote, where the system hands it back (not through the Windows prompt).
        std::string sortie;
    };

    /// Which printing service stands behind: the Windows spooler or CUPS.
    enum class Systeme { windows, cups };

    virtual ~Plateforme() = default;

    virtual Systeme systeme() const { return Systeme::windows; }

    /// Full path of the running program's executable.
    virtual std::string executable() = 0;

    /// The system folder (System32), where the system's own programs are taken from.
    virtual std::string dossier_systeme() = 0;

    /// Whether a mutex of that name exists in the session; never keeps it. A mutex that
    /// this process may not open (held by an elevated process) exists.
    virtual bool mutex_present(const std::string &nom) = 0;
    /// Creates the named mutex and keeps it for the rest of the process; false (keeping
    /// nothing) when another process already holds that name, even one we may not open.
    virtual bool prendre_mutex(const std::string &nom) = 0;

    /// Runs `executable` (a full path: nothing is searched) with the command line `ligne`
    /// (its own name first) without a window, captures both output streams and kills it
    /// after `delai_ms`. A run that cannot start or that was killed gives code 1 and the
    /// error's text.
    virtual Sortie executer(const std::string &executable, const std::string &ligne, int delai_ms) = 0;

    /// Runs `executable` elevated (the system's consent prompt) with `arguments` in
    /// `dossier`, hidden, and waits at most `delai_ms` for it. The arguments reach it as
    /// they are, whatever they hold: a list on Linux, quoted by the Windows rules there.
    virtual Elevation executer_eleve(const std::string &executable, const std::vector<std::string> &arguments,
                                     const std::string &dossier, int delai_ms) = 0;

    /// Starts `executable` with the command line `ligne` (its own name first) in `dossier`,
    /// inheriting no handles, without waiting; `sans_fenetre` hides a console. Throws on failure.
    virtual void lancer(const std::string &executable, const std::string &ligne,
                        const std::string &dossier, bool sans_fenetre) = 0;

    /// Sets the text value `nom` of the current user's key `cle`. Throws on failure.
    virtual void ecrire_valeur_utilisateur(const std::string &cle, const std::string &nom,
                                           const std::string &donnee) = 0;
    /// Deletes that value; a missing value or any other failure is ignored.
    virtual void effacer_valeur_utilisateur(const std::string &cle, const std::string &nom) = 0;

    /// Names of the local printers, or nothing when the spooler cannot be asked.
    virtual std::optional<std::vector<std::string>> imprimantes_locales() = 0;

    /// Creates the folder `chemin` and its parents; an existing folder is fine. Throws
    /// with the system's text otherwise.
    virtual void creer_dossier(const std::string &chemin) = 0;

    /// Moves `source` to `destination` in one step, replacing any file there. Throws, and
    /// leaves `source` in place, when the move fails (for instance while `source` is held open).
    virtual void remplacer(const std::string &source, const std::string &destination) = 0;
};

#ifdef _WIN32
/// The Win32 implementation, one per process.
Plateforme &plateforme_windows();
/// The process's arguments after the program's name, from the wide command line: `argv`
/// holds them in the ANSI code page, which cannot spell every user folder's name.
std::vector<std::string> arguments_windows();
/// Arguments (no program name) joined into the parameters of a command line by the rules
/// that CommandLineToArgvW and the C runtime read back: quotes and the backslashes before
/// them escaped, so that a quote or a space inside an argument stays inside it.
std::string _parametres_windows(const std::vector<std::string> &arguments);
#else
/// The Linux implementation, one per process; `verrou` is the watcher's lock file, which
/// stands for the session's named mutex.
Plateforme &plateforme_linux(const std::string &verrou);
/// The arguments of a command line built by the Windows rules (`_ligne_windows`).
std::vector<std::string> _arguments_ligne(const std::string &ligne);
#endif

} // namespace driver_velinor
