#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

/// The virtual printer "Velinor": a Windows printer on the "Microsoft Print to PDF" driver
/// whose port is a fixed spool file, or on Linux a CUPS queue whose backend writes that same
/// spool file; its installation and removal, and the hidden watcher that files every print
/// and opens the program with it.
///
/// The logic is portable; the system's facilities come through `Plateforme`
/// (plateforme_imprimante.h). Without one (`Environnement::plateforme` null) both checks
/// answer false, both operations refuse with `MSG_HORS_WINDOWS` and the watcher returns at once.
namespace driver_velinor {

class Plateforme;

inline constexpr const char *ARG_GUETTEUR = "--guetteur";
inline constexpr const char *ARG_ADMIN_INSTALLER = "--admin-installer";
inline constexpr const char *ARG_ADMIN_DESINSTALLER = "--admin-desinstaller";

inline constexpr const char *NOM_IMPRIMANTE = "Velinor";
inline constexpr const char *NOM_PILOTE_PDF = "Microsoft Print to PDF";
inline constexpr const char *NOM_FONCTION_PDF = "Printing-PrintToPDFServices-Features";
/// One backslash after `Local`: the session's own namespace.
inline constexpr const char *NOM_MUTEX = "Local\\VelinorImprimanteGuetteur";
/// Always under the current user's hive.
inline constexpr const char *CLE_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char *VALEUR_RUN = "VelinorImprimante";

/// Pause between two passes of the watcher, and the extra one after a failed pass.
inline constexpr double INTERVALLE_S = 0.7;
inline constexpr double PAUSE_INCIDENT_S = 3.0;
inline constexpr int JOURS_CONSERVATION = 30;
/// A job's temporary in the spool folder that nothing has written to for this long was left
/// by a backend that was killed; the watcher looks for such files this often too.
inline constexpr int MINUTES_TRAVAIL_ABANDONNE = 60;
inline constexpr int DELAI_ELEVATION_S = 300;
inline constexpr int DELAI_POWERSHELL_S = 240;
/// How long the removal waits for the watcher to end, and how often it looks.
inline constexpr std::chrono::milliseconds ATTENTE_ARRET{5000};
inline constexpr std::chrono::milliseconds PAS_ARRET{200};

/// The CUPS backend's name, which is also its device URI scheme.
inline constexpr const char *NOM_BACKEND = "velinor";
/// The program switches that install or remove the printer without a window.
inline constexpr const char *ARG_INSTALLER_IMPRIMANTE = "--installer-imprimante";
inline constexpr const char *ARG_DESINSTALLER_IMPRIMANTE = "--desinstaller-imprimante";

inline constexpr const char *MSG_HORS_WINDOWS =
    "L'imprimante virtuelle n'est disponible que sous Windows.";

/// The printer's files, under the data folder; computed at the first call, then fixed.
struct Chemins {
    QString DOSSIER_SPOOL;       ///< spool
    QString FICHIER_SPOOL;       ///< spool/velinor_spool.pdf, the printer's port
    QString DOSSIER_IMPRESSIONS; ///< impressions, the received prints
    QString FICHIER_CONFIG;      ///< imprimante.json, the watcher's record
    QString FICHIER_TEMPORAIRE;  ///< imprimante.tmp, the record while it is written
    QString DRAPEAU_STOP;        ///< guetteur_stop
    QString FICHIER_LOG;         ///< imprimante.log
};
const Chemins &chemins();

/// %LOCALAPPDATA%\Velinor (~/Velinor where that variable is unset or empty) on
/// Windows; $XDG_DATA_HOME/Velinor (~/.local/share/Velinor) elsewhere; read once.
QString dossier_donnees();
/// Where received prints are filed: `impressions` in the data folder.
QString dossier_impressions();

/// True when `chemin`, links followed, lies directly in the folder of
/// received prints (not in a subfolder); false on any failure.
bool _vient_du_driver(const QString &chemin);

/// What the printer's functions work with: the system's facilities (none on a system
/// other than Windows), how to wait and what time it is.
struct Environnement {
    Plateforme *plateforme = nullptr;
    std::function<void(std::chrono::milliseconds)> attendre;
    std::function<QDateTime()> maintenant;

    /// This machine: the Win32 facilities on Windows, none elsewhere; real sleeps and clock.
    static Environnement systeme();
};

/// Outcome of an installation or a removal: a flag and a message ready for a message box.
struct Resultat {
    bool succes = false;
    QString message;
};

/// Exit code and output of a PowerShell run.
struct SortiePowershell {
    int code = 1;
    QString sortie;
};

/// Appends "[DD/MM/YYYY HH:MM:SS] message" to the printer's log, creating the data
/// folder if needed; never fails.
void journal(const QString &message);
/// From now on this process's log lines go to its standard error, not to the log file:
/// the elevated half on Linux runs as root in root's environment, and its caller, which
/// reads that output, puts the lines into the user's own log.
void journal_vers_sortie_erreur();
/// One log line, line feed included.
QString _ligne_journal(const QDateTime &quand, const QString &message);

/// The program file that opens prints: the program's own executable.
QString chemin_velinor();
QString chemin_velinor(const Environnement &env);

/// 'value' with every single quote doubled, for a PowerShell command.
QString _ps_quote(const QString &valeur);
/// Joins arguments into one command line by the usual Windows rules.
QString _ligne_windows(const QStringList &arguments);

/// powershell.exe under the system folder.
QString chemin_powershell(const Environnement &env);
/// Runs one PowerShell command without a window, 240 s at most.
SortiePowershell _powershell(const QString &commande);
SortiePowershell _powershell(const Environnement &env, const QString &commande);

/// Does the printer "Velinor" exist? Read-only.
bool imprimante_installee();
bool imprimante_installee(const Environnement &env);
/// Does a watcher run in this session? Probes its mutex without keeping it.
bool guetteur_actif();
bool guetteur_actif(const Environnement &env);
/// Is the driver "Microsoft Print to PDF" installed?
bool _pilote_pdf_disponible();
bool _pilote_pdf_disponible(const Environnement &env);

/// Runs the program's executable elevated with `arguments` and waits for it: its exit
/// code, -1 when the elevation was refused or failed, -2 when the wait ran out.
int _executer_eleve(const QStringList &arguments, int delai_s = DELAI_ELEVATION_S);
int _executer_eleve(const Environnement &env, const QStringList &arguments,
                    int delai_s = DELAI_ELEVATION_S);

/// Installs the printer and starts the watcher; blocks until the elevated part is over.
/// A folder or the record that cannot be written throws std::runtime_error (UTF-8 text).
Resultat installer();
Resultat installer(const Environnement &env);
/// Stops the watcher and removes the printer; blocks like `installer`. A stop flag that
/// cannot be written throws std::runtime_error.
Resultat desinstaller();
Resultat desinstaller(const Environnement &env);

/// The elevated halves, given the spool file's path: their exit codes.
int _admin_installer(const QString &spool);
int _admin_installer(const Environnement &env, const QString &spool);
int _admin_desinstaller(const QString &spool);
int _admin_desinstaller(const Environnement &env, const QString &spool);

/// The watcher: returns only when the stop flag appears (at once off Windows, or when
/// another watcher runs in the session).
void _guetteur();
void _guetteur(const Environnement &env);
/// Where a print arriving at `maintenant` is filed; nothing is created.
QString _nom_unique();
QString _nom_unique(const QDateTime &maintenant);
/// Deletes received prints older than 30 days; never fails.
void _nettoyer_vieilles_impressions();
void _nettoyer_vieilles_impressions(const QDateTime &maintenant);
/// Deletes the spool folder's job temporaries (".velinor_spool.pdf.*.part") left untouched
/// for MINUTES_TRAVAIL_ABANDONNE; never fails.
void _nettoyer_travaux_abandonnes(const QDateTime &maintenant);

/// CUPS's backend folder ($CUPS_SERVERBIN/backend, /usr/lib/cups/backend by default).
QString dossier_backends_cups();
/// The queue's device URI for a spool file and the user it belongs to:
/// "velinor:" and the path, percent-encoded, then "?uid=" and the user's number.
QString _uri_cups(const QString &spool, uint uid);
/// lpadmin's arguments creating the queue on the description file `ppd`.
QStringList _arguments_lpadmin(const QString &spool, uint uid, const QString &ppd);
/// The user an elevated half works for: PKEXEC_UID, which pkexec sets itself, or the real
/// user of a process started as root directly. -1 when unreadable; 0 stays 0 (refused later).
qint64 _uid_demandeur();
/// Why the elevated half refuses `spool` for the user `uid` (empty when it accepts it): an
/// absolute path without ".", ".." or link, named `velinor_spool.pdf`, in a folder that belongs
/// to that user (never root) and that only that user can change, as every folder above it.
QString _refus_spool(const QString &spool, qint64 uid);
/// Puts the backend `source` into `dossier` as `velinor`, owner-only, unless the same bytes
/// already lie there. Refuses a source that is not root's or that others could have changed
/// (its folders included). False, with a log line, on any refusal or failure.
bool _placer_backend(const QString &source, const QString &dossier);
/// The elevated halves on CUPS.
int _admin_installer_cups(const Environnement &env, const QString &spool);
int _admin_desinstaller_cups(const Environnement &env);

/// True when one of the printer switches is among `arguments` (program name excluded).
bool est_mode_imprimante(const QStringList &arguments);
/// True when `arguments` ask to install or remove the printer without a window.
bool est_commande_imprimante(const QStringList &arguments);
/// Runs the printer mode named by `arguments` and returns the process's exit code.
int executer_mode_imprimante(const QStringList &arguments);
int executer_mode_imprimante(const Environnement &env, const QStringList &arguments);

} // namespace driver_velinor
