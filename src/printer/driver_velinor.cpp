/*
 * Implements the Velinor virtual printer's portable side: fixed paths under the data folder, the
 * watcher's JSON record, the log, and the install and removal flows that run an elevated copy of
 * this same executable with an admin switch. Each public function has a no-argument form that
 * builds Environnement::systeme() and a form taking an Environnement, whose Plateforme supplies
 * every system call. installer prepares folders, writes the record and the logon command, runs the
 * elevated half, then maps its exit code to a message and starts the watcher. desinstaller raises
 * the stop flag, waits for the watcher and runs the elevated removal. On Windows the elevated
 * halves drive PowerShell; on CUPS they hand over to the _cups variants.
 */
#include "driver_velinor.h"

#include "printer/plateforme_imprimante.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace driver_velinor {

namespace {

// Every path handed to Plateforme, written into the record or shown in a message goes through
// this, so on Windows "C:/a/b" becomes "C:\a\b".
QString natif(const QString &chemin)
{
    return QDir::toNativeSeparators(chemin);
}

std::string texte(const QString &valeur)
{
    return valeur.toStdString();
}

// Errors from the helpers below leave as std::runtime_error with UTF-8 text; installer and
// desinstaller let them propagate to their callers.
[[noreturn]] void echouer(const QString &message)
{
    throw std::runtime_error(texte(message));
}

/// Creates a folder and its parents; a failure carries the system's text.
void creer_dossier(Plateforme &plateforme, const QString &dossier)
{
    // The platform's own exception text is kept, below a line naming the folder that could not be
    // created.
    try {
        plateforme.creer_dossier(texte(natif(dossier)));
    } catch (const std::exception &e) {
        echouer(QStringLiteral("Impossible de créer le dossier %1 :\n%2").arg(natif(dossier), QString::fromUtf8(e.what())));
    }
}

void ecrire_fichier(const QString &chemin, const QByteArray &contenu)
{
    QFile fichier(chemin);
    // A short write and a failed flush count as failures too. The reason is read before close so
    // that the message carries the error of the failing step.
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || fichier.write(contenu) != contenu.size() || !fichier.flush()) {
        const QString raison = fichier.errorString();
        fichier.close();
        echouer(QStringLiteral("Impossible d'écrire %1 :\n%2").arg(natif(chemin), raison));
    }
}

/// The record the watcher reads for every print, keys in this order.
QByteArray contenu_fiche(const QString &lanceur, const QString &velinor)
{
    // ordered_json keeps insertion order, so the dump lists lanceur, velinor, spool, impressions
    // in that order, indented by two spaces.
    nlohmann::ordered_json fiche;
    fiche["lanceur"] = texte(natif(lanceur));
    fiche["velinor"] = texte(natif(velinor));
    fiche["spool"] = texte(natif(chemins().FICHIER_SPOOL));
    fiche["impressions"] = texte(natif(chemins().DOSSIER_IMPRESSIONS));
    return QByteArray::fromStdString(fiche.dump(2));
}

/// Written whole beside the record, then moved over it in one replace.
void ecrire_fiche(Plateforme &plateforme, const QString &lanceur, const QString &velinor)
{
    const Chemins &c = chemins();
    // The temporary sits in the same folder as the record, so both are on one file system for the
    // replace. If the replace throws, the temporary is deleted and the error goes on, and the
    // previous record stays where it was.
    ecrire_fichier(c.FICHIER_TEMPORAIRE, contenu_fiche(lanceur, velinor));
    try {
        plateforme.remplacer(texte(natif(c.FICHIER_TEMPORAIRE)), texte(natif(c.FICHIER_CONFIG)));
    } catch (...) {
        QFile::remove(c.FICHIER_TEMPORAIRE);
        throw;
    }
}

bool cups(const Environnement &env)
{
    // False both without a platform and on Windows, so every cups(env) branch below falls through
    // to the PowerShell path in those cases.
    return env.plateforme && env.plateforme->systeme() == Plateforme::Systeme::cups;
}

QString message_erreur(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The PowerShell commands; S is the spool file's path, which names the port.
QString cmd_verifier_imprimante()
{
    // -ErrorAction Stop turns a missing printer into a non-zero exit code and Out-Null discards
    // the object, so callers only compare the code with 0.
    return QStringLiteral("Get-Printer -Name %1 -ErrorAction Stop | Out-Null")
        .arg(_ps_quote(NOM_IMPRIMANTE));
}
QString cmd_verifier_pilote()
{
    return QStringLiteral("Get-PrinterDriver -Name %1 -ErrorAction Stop | Out-Null")
        .arg(_ps_quote(NOM_PILOTE_PDF));
}
QString cmd_activer_pilote()
{
    return QStringLiteral("Enable-WindowsOptionalFeature -Online -FeatureName %1 -All -NoRestart | Out-Null")
        .arg(_ps_quote(NOM_FONCTION_PDF));
}
QString cmd_retirer_imprimante()
{
    // SilentlyContinue lets the removal succeed when no printer has that name, for example on a
    // first installation.
    return QStringLiteral("Remove-Printer -Name %1 -ErrorAction SilentlyContinue")
        .arg(_ps_quote(NOM_IMPRIMANTE));
}
// The port's name is the spool file's full path, which is how the printer's port becomes that
// file.
QString cmd_verifier_port(const QString &spool)
{
    return QStringLiteral("Get-PrinterPort -Name %1 -ErrorAction Stop | Out-Null").arg(_ps_quote(spool));
}
QString cmd_creer_port(const QString &spool)
{
    return QStringLiteral("Add-PrinterPort -Name %1").arg(_ps_quote(spool));
}
QString cmd_creer_imprimante(const QString &spool)
{
    return QStringLiteral("Add-Printer -Name %1 -DriverName %2 -PortName %3")
        .arg(_ps_quote(NOM_IMPRIMANTE), _ps_quote(NOM_PILOTE_PDF), _ps_quote(spool));
}
QString cmd_retirer_port(const QString &spool)
{
    return QStringLiteral("Remove-PrinterPort -Name %1 -ErrorAction SilentlyContinue").arg(_ps_quote(spool));
}

/// Whether any watcher still runs, looked at every 0.2 s for at most 5 s.
void attendre_fin_du_guetteur(const Environnement &env)
{
    // Two bounds apply, the summed pauses and the steady clock, and the wait ends at whichever
    // reaches 5 s first. With an attendre that does not really sleep, the counter still stops it
    // after 25 passes (5000 / 200). Running out of time only returns: the caller goes on even if a
    // watcher is still alive.
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_ARRET;
    for (auto attendu = std::chrono::milliseconds(0); guetteur_actif(env); attendu += PAS_ARRET) {
        if (attendu >= ATTENTE_ARRET || std::chrono::steady_clock::now() >= limite)
            return;
        env.attendre(PAS_ARRET);
    }
}

} // namespace

// ---- paths -------------------------------------------------------------------------

QString dossier_donnees()
{
    // Computed once: the folders do not move while the program runs.
    static const QString dossier = [] {
#ifdef Q_OS_WIN
        // An unset or empty LOCALAPPDATA falls back to the home folder, which gives ~/Velinor.
        const QString local = qEnvironmentVariable("LOCALAPPDATA");
        const QString base = local.isEmpty() ? QDir::homePath() : local;
#else
        // The desktop's convention; a relative value is invalid and ignored.
        const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative value such as "data" fails isAbsolutePath, and so does an unset variable
        // (empty), so ~/.local/share is used.
        const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::home().filePath(QStringLiteral(".local/share"));
#endif
        // For example, a base of /home/u/.local/share gives /home/u/.local/share/Velinor.
        return QDir(base).filePath(QStringLiteral("Velinor"));
    }();
    return dossier;
}

const Chemins &chemins()
{
    // Every path is built from the first call's dossier_donnees, so all of them share that one
    // folder for the life of the process.
    static const Chemins c = [] {
        const QDir d(dossier_donnees());
        Chemins r;
        r.DOSSIER_SPOOL = d.filePath(QStringLiteral("spool"));
        r.FICHIER_SPOOL = d.filePath(QStringLiteral("spool/velinor_spool.pdf"));
        r.DOSSIER_IMPRESSIONS = d.filePath(QStringLiteral("impressions"));
        r.FICHIER_CONFIG = d.filePath(QStringLiteral("imprimante.json"));
        r.FICHIER_TEMPORAIRE = d.filePath(QStringLiteral("imprimante.tmp"));
        r.DRAPEAU_STOP = d.filePath(QStringLiteral("guetteur_stop"));
        r.FICHIER_LOG = d.filePath(QStringLiteral("imprimante.log"));
        return r;
    }();
    return c;
}

QString dossier_impressions()
{
    return chemins().DOSSIER_IMPRESSIONS;
}

bool _vient_du_driver(const QString &chemin)
{
    if (chemin.isEmpty())
        return false;
    // Links are followed on both sides; only the folder itself counts, not its
    // subfolders. Windows paths compare without regard to case.
    const QFileInfo fichier(chemin);
    // canonicalFilePath is empty for a path that does not exist, so a missing file or a missing
    // impressions folder gives false here.
    const QString resolu = fichier.canonicalFilePath();
    const QString dossier = QFileInfo(dossier_impressions()).canonicalFilePath();
    if (resolu.isEmpty() || dossier.isEmpty())
        return false;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity casse = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity casse = Qt::CaseSensitive;
#endif
    // absolutePath of the resolved file is its parent folder. Example: …/impressions/x.pdf has the
    // parent …/impressions and matches, while …/impressions/sub/x.pdf has …/impressions/sub and
    // does not.
    return QFileInfo(resolu).absolutePath().compare(dossier, casse) == 0;
}

// ---- environment -------------------------------------------------------------------

Environnement Environnement::systeme()
{
    Environnement env;
#ifdef _WIN32
    // On Windows the Win32 facilities are used. Elsewhere the Linux platform is given the lock
    // file guetteur.verrou in the data folder.
    env.plateforme = &plateforme_windows();
#else
    env.plateforme = &plateforme_linux(
        QDir(dossier_donnees()).filePath(QStringLiteral("guetteur.verrou")).toStdString());
#endif
    // These are the only clock and sleep that the functions reach through env, so a caller can
    // substitute both.
    env.attendre = [](std::chrono::milliseconds duree) { QThread::msleep(static_cast<unsigned long>(duree.count())); };
    env.maintenant = [] { return QDateTime::currentDateTime(); };
    return env;
}

// ---- log ---------------------------------------------------------------------------

QString _ligne_journal(const QDateTime &quand, const QString &message)
{
    return QLatin1Char('[') + quand.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
        + QStringLiteral("] ") + message + QLatin1Char('\n');
}

namespace {
// Once set by journal_vers_sortie_erreur it stays set for the rest of the process; no call clears
// it.
bool journal_sur_sortie_erreur = false;
} // namespace

void journal_vers_sortie_erreur()
{
    journal_sur_sortie_erreur = true;
}

void journal(const QString &message)
{
    if (journal_sur_sortie_erreur) {
        // No timestamp is added here: _executer_eleve reads this output and passes each line to
        // journal, which stamps it in the user's own log.
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return;
    }
    // Logging must never disturb its caller: every failure is swallowed.
    try {
        // mkpath lets a line be logged before installer has created any folder. A file that cannot
        // be opened simply drops the line.
        QDir().mkpath(dossier_donnees());
        QFile fichier(chemins().FICHIER_LOG);
        if (fichier.open(QIODevice::WriteOnly | QIODevice::Append))
            fichier.write(_ligne_journal(QDateTime::currentDateTime(), message).toUtf8());
    } catch (...) {
    }
}

// ---- processes ---------------------------------------------------------------------

QString chemin_velinor()
{
    return chemin_velinor(Environnement::systeme());
}

QString chemin_velinor(const Environnement &env)
{
    // Without a platform, the link /proc/self/exe is resolved instead; canonicalFilePath gives an
    // empty string where it cannot be resolved.
    if (env.plateforme)
        return QString::fromStdString(env.plateforme->executable());
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString _ps_quote(const QString &valeur)
{
    // PowerShell also closes a quoted string on the typographic single quotes (a user
    // folder named "O’Neil"): each of them is doubled like the plain one.
    static constexpr char16_t guillemets[] = {u'\'', u'\u2018', u'\u2019', u'\u201A', u'\u201B'};
    // Traced: it's gives 'it''s', and an empty value gives ''. Every quote character is kept and
    // doubled; nothing else changes.
    QString quote = QStringLiteral("'");
    for (const QChar c : valeur) {
        quote += c;
        if (std::find(std::begin(guillemets), std::end(guillemets), c.unicode()) != std::end(guillemets))
            quote += c;
    }
    return quote + QLatin1Char('\'');
}

QString _ligne_windows(const QStringList &arguments)
{
    QStringList ligne;
    for (const QString &argument : arguments) {
        // A non-empty argument with no space, tab, newline, vertical tab or double quote goes in
        // as is. An empty one becomes "" so that it is not lost.
        if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[ \t\n\v\"]")))) {
            ligne << argument;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and before the closing one.
        QString entre = QStringLiteral("\"");
        int barres = 0;
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\')) {
                ++barres;
                continue;
            }
            entre += QString(c == QLatin1Char('"') ? barres * 2 + 1 : barres, QLatin1Char('\\'));
            entre += c;
            barres = 0;
        }
        entre += QString(barres * 2, QLatin1Char('\\')) + QLatin1Char('"');
        ligne << entre;
    }
    return ligne.join(QLatin1Char(' '));
}

SortiePowershell _powershell(const QString &commande)
{
    return _powershell(Environnement::systeme(), commande);
}

QString chemin_powershell(const Environnement &env)
{
    if (!env.plateforme)
        return {};
    // The path is the folder the platform reports with the fixed WindowsPowerShell\v1.0 subpath
    // added. dossier_systeme may throw, and _powershell catches that.
    return QString::fromStdString(env.plateforme->dossier_systeme())
        + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
}

SortiePowershell _powershell(const Environnement &env, const QString &commande)
{
    // Without a platform the result is never a success: code 1, with MSG_HORS_WINDOWS as the
    // output.
    if (!env.plateforme)
        return {1, QString::fromUtf8(MSG_HORS_WINDOWS)};
    // Taken from the system folder, never found on the search path, which holds the
    // current folder too.
    QString powershell;
    try {
        powershell = chemin_powershell(env);
    } catch (const std::exception &e) {
        return {1, message_erreur(e)};
    }
    // The executable's own path comes first, as argv[0]. -NoProfile keeps the user's profile
    // scripts out of the run, and -NonInteractive makes a prompt fail instead of waiting.
    const QString ligne = _ligne_windows({powershell, QStringLiteral("-NoProfile"),
                                          QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                                          commande});
    // The limit is always DELAI_POWERSHELL_S, so 240 × 1000 = 240000 ms, whatever the command.
    const Plateforme::Sortie s = env.plateforme->executer(texte(powershell), texte(ligne), DELAI_POWERSHELL_S * 1000);
    return {s.code, QString::fromStdString(s.texte)};
}

int _executer_eleve(const QStringList &arguments, int delai_s)
{
    return _executer_eleve(Environnement::systeme(), arguments, delai_s);
}

int _executer_eleve(const Environnement &env, const QStringList &arguments, int delai_s)
{
    if (!env.plateforme)
        return -1;
    std::vector<std::string> liste;
    for (const QString &argument : arguments)
        liste.push_back(texte(argument));
    const QString executable = natif(chemin_velinor(env));
    // The elevated copy is this process's own executable, started in that executable's folder,
    // with a time limit of delai_s × 1000 ms.
    const Plateforme::Elevation e = env.plateforme->executer_eleve(
        texte(executable), liste, texte(natif(QFileInfo(executable).absolutePath())), delai_s * 1000);
    // What the elevated half had to say goes into this user's log.
    for (const QString &ligne : QString::fromStdString(e.sortie).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!ligne.trimmed().isEmpty())
            journal(ligne.trimmed());
    // A refusal is logged with the system's error number and gives -1. No process also gives -1,
    // without a log line. A timeout gives -2. Only a finished run passes the child's own exit code
    // through.
    switch (e.fin) {
    case Plateforme::Fin::refusee:
        journal(QStringLiteral("Élévation refusée ou impossible (erreur %1)").arg(e.erreur));
        return -1;
    case Plateforme::Fin::sans_processus:
        return -1;
    case Plateforme::Fin::delai_depasse:
        return -2;
    case Plateforme::Fin::terminee:
        break;
    }
    return e.code;
}

// ---- checks ------------------------------------------------------------------------

bool imprimante_installee()
{
    return imprimante_installee(Environnement::systeme());
}

bool imprimante_installee(const Environnement &env)
{
    if (!env.plateforme)
        return false;
    // When the platform can list the local printers, the answer is an exact, case-sensitive name
    // match. Without a list, CUPS answers false and Windows falls back to Get-Printer.
    if (const auto imprimantes = env.plateforme->imprimantes_locales()) {
        for (const std::string &nom : *imprimantes)
            if (nom == NOM_IMPRIMANTE)
                return true;
        return false;
    }
    if (cups(env))
        return false; // the print service does not answer
    return _powershell(env, cmd_verifier_imprimante()).code == 0;
}

bool guetteur_actif()
{
    return guetteur_actif(Environnement::systeme());
}

bool guetteur_actif(const Environnement &env)
{
    // Only the named mutex's presence is tested, so any process holding that name counts as a
    // watcher.
    return env.plateforme && env.plateforme->mutex_present(NOM_MUTEX);
}

bool _pilote_pdf_disponible()
{
    return _pilote_pdf_disponible(Environnement::systeme());
}

bool _pilote_pdf_disponible(const Environnement &env)
{
    // On CUPS the whole check is whether /usr/sbin/lpadmin is executable. Elsewhere a platform is
    // required, and then PowerShell's Get-PrinterDriver decides.
    if (cups(env))
        return QFileInfo(QStringLiteral("/usr/sbin/lpadmin")).isExecutable();
    return env.plateforme && _powershell(env, cmd_verifier_pilote()).code == 0;
}

// ---- installation and removal ------------------------------------------------------

Resultat installer()
{
    return installer(Environnement::systeme());
}

Resultat installer(const Environnement &env)
{
    if (!env.plateforme)
        return {false, QString::fromUtf8(MSG_HORS_WINDOWS)};
    Plateforme &plateforme = *env.plateforme;
    const Chemins &c = chemins();

    const QString velinor = chemin_velinor(env);
    // isFile is false both for a missing path and for a folder.
    if (!QFileInfo(velinor).isFile())
        return {false, QStringLiteral("Velinor introuvable à côté de driver_velinor :\n") + natif(velinor)};

    creer_dossier(plateforme, c.DOSSIER_SPOOL);
    if (cups(env)) {
        // The backend writes only into a spool folder that no one else may change.
        const QFileDevice::Permissions droits = QFile::permissions(c.DOSSIER_SPOOL);
        const QFileDevice::Permissions autres = QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (droits & autres)
            QFile::setPermissions(c.DOSSIER_SPOOL, droits & ~autres);
    }
    creer_dossier(plateforme, c.DOSSIER_IMPRESSIONS);
    // A stop flag left behind (a removal that could not delete it) would end every
    // watcher at its first pass, this installation's and the next logon's alike.
    QFile::remove(c.DRAPEAU_STOP);
    // The same platform executable is recorded as the launcher and registered as "\"exe\"
    // --guetteur" for logon.
    const QString executable = natif(QString::fromStdString(plateforme.executable()));
    ecrire_fiche(plateforme, executable, velinor);

    try {
        plateforme.ecrire_valeur_utilisateur(
            CLE_RUN, VALEUR_RUN, texte(QLatin1Char('"') + executable + QStringLiteral("\" ") + ARG_GUETTEUR));
    } catch (const std::exception &e) {
        return {false, QStringLiteral("Impossible d'inscrire le guetteur au démarrage :\n") + message_erreur(e)};
    }

    journal(QStringLiteral("Installation demandée — lancement de la partie élevée"));
    const QString log = natif(c.FICHIER_LOG);
    // The elevated copy receives the spool path, which the Windows half uses as the port's name.
    const int rc = _executer_eleve(env, {ARG_ADMIN_INSTALLER, natif(c.FICHIER_SPOOL)});
    // -1 and -2 come from _executer_eleve. Codes 2 to 5 come from the elevated half: 2 no driver
    // or no CUPS, 3 port or backend, 4 printer, 5 spool refused on CUPS. Off CUPS, 5 gets the same
    // text as any other code.
    switch (rc) {
    case 0:
        break;
    case -1:
        return {false, cups(env) ? QStringLiteral("L'élévation a été refusée (authentification administrateur annulée).\n"
                                                  "L'imprimante n'a pas été créée.")
                                 : QStringLiteral("L'élévation a été refusée (fenêtre UAC annulée).\n"
                                                  "L'imprimante n'a pas été créée.")};
    case -2:
        return {false, QStringLiteral("L'installation a dépassé le délai d'attente.")};
    case 2:
        if (cups(env))
            return {false, QStringLiteral("Le service d'impression CUPS est introuvable.\n"
                                          "Installez les paquets cups et cups-filters, puis recommencez.")};
        return {false, QStringLiteral(
                           "Le pilote « Microsoft Print to PDF » est introuvable et n'a pas pu être activé.\n"
                           "Activez-le dans : Panneau de configuration ▸ Programmes ▸ Activer ou désactiver "
                           "des fonctionnalités Windows ▸ Imprimer au format PDF Microsoft, puis recommencez.")};
    case 3:
        if (cups(env))
            return {false, QStringLiteral("Le programme de réception « velinor » n'a pas pu être placé dans %1.\n"
                                          "Consultez le journal : %2")
                               .arg(dossier_backends_cups(), log)};
        return {false, QStringLiteral("La création du port d'impression a échoué.\nConsultez le journal : ") + log};
    case 4:
        return {false, QStringLiteral("La création de l'imprimante « Velinor » a échoué.\nConsultez le journal : ")
                           + log};
    case 5:
        if (cups(env))
            return {false, QStringLiteral("Le dossier d'attente %1 a été refusé : il doit appartenir à "
                                          "l'utilisateur qui installe l'imprimante (jamais root), sans lien "
                                          "symbolique sur son chemin, et n'être modifiable que par lui.\n"
                                          "Consultez le journal : %2")
                               .arg(natif(c.DOSSIER_SPOOL), log)};
        return {false, QStringLiteral("Échec de l'installation (code %1).\nJournal : %2").arg(rc).arg(log)};
    default:
        return {false, QStringLiteral("Échec de l'installation (code %1).\nJournal : %2").arg(rc).arg(log)};
    }

    // A watcher is started only when none holds the mutex. A launch failure still reports success,
    // since the logon command starts one at the next session.
    if (!guetteur_actif(env)) {
        try {
            plateforme.lancer(texte(executable), texte(_ligne_windows({executable, ARG_GUETTEUR})),
                              texte(natif(QFileInfo(executable).absolutePath())), true);
        } catch (const std::exception &e) {
            return {true, QStringLiteral("Imprimante « Velinor » installée, mais le guetteur n'a pas pu démarrer "
                                         "tout de suite :\n%1\nIl démarrera à la prochaine ouverture de session.")
                              .arg(message_erreur(e))};
        }
    }

    journal(QStringLiteral("Installation terminée avec succès"));
    return {true, QStringLiteral("L'imprimante « Velinor » est installée.\n\n"
                                 "Dans n'importe quel logiciel : Fichier ▸ Imprimer ▸ Velinor — la fenêtre de mise "
                                 "en page s'ouvrira, le contenu du document posé en éléments sur la page.")};
}

Resultat desinstaller()
{
    return desinstaller(Environnement::systeme());
}

Resultat desinstaller(const Environnement &env)
{
    if (!env.plateforme)
        return {false, QString::fromUtf8(MSG_HORS_WINDOWS)};
    const Chemins &c = chemins();

    // The flag goes whatever happens: a flag left behind would stop the next watcher at once.
    try {
        // The data folder is created first, so the flag can be written even where nothing was ever
        // installed.
        creer_dossier(*env.plateforme, dossier_donnees());
        ecrire_fichier(c.DRAPEAU_STOP, QByteArrayLiteral("stop"));
        attendre_fin_du_guetteur(env);
    } catch (...) {
        QFile::remove(c.DRAPEAU_STOP);
        throw;
    }
    QFile::remove(c.DRAPEAU_STOP);

    // The logon command is erased before elevating, so a refused elevation still leaves no watcher
    // to restart at the next session, as the -1 message states.
    env.plateforme->effacer_valeur_utilisateur(CLE_RUN, VALEUR_RUN);

    journal(QStringLiteral("Désinstallation demandée — lancement de la partie élevée"));
    const int rc = _executer_eleve(env, {ARG_ADMIN_DESINSTALLER, natif(c.FICHIER_SPOOL)});
    if (rc == -1)
        return {false, (cups(env) ? QStringLiteral("L'élévation a été refusée (authentification administrateur annulée).\n")
                                  : QStringLiteral("L'élévation a été refusée (fenêtre UAC annulée).\n"))
                           + QStringLiteral("L'imprimante n'a pas été retirée — le guetteur, lui, est bien arrêté.")};
    // -2 and every other non-zero code share this one message, with the code in it.
    if (rc != 0)
        return {false, QStringLiteral("La désinstallation a rencontré un problème (code %1).\nJournal : %2")
                           .arg(rc)
                           .arg(natif(c.FICHIER_LOG))};

    journal(QStringLiteral("Désinstallation terminée"));
    return {true, QStringLiteral("L'imprimante « Velinor » a été désinstallée.")};
}

// ---- elevated halves ---------------------------------------------------------------

int _admin_installer(const QString &spool)
{
    return _admin_installer(Environnement::systeme(), spool);
}

int _admin_installer(const Environnement &env, const QString &spool)
{
    // Code 2 makes installer show its missing-driver message.
    if (!env.plateforme)
        return 2; // no "Microsoft Print to PDF" here
#ifndef Q_OS_WIN
    // The CUPS half is built only where CUPS is.
    if (cups(env))
        return _admin_installer_cups(env, spool);
#endif
    // The result of the activation itself is ignored. Only the second check, made after a
    // two-second pause through env.attendre, decides whether 2 is returned.
    if (!_pilote_pdf_disponible(env)) {
        journal(QStringLiteral("Pilote PDF absent — tentative d'activation de la fonctionnalité Windows"));
        _powershell(env, cmd_activer_pilote());
        env.attendre(std::chrono::seconds(2));
        if (!_pilote_pdf_disponible(env)) {
            journal(QStringLiteral("Pilote PDF toujours absent après activation"));
            return 2;
        }
    }

    // A printer left by an earlier installation is replaced; its port is kept.
    _powershell(env, cmd_retirer_imprimante());
    env.attendre(std::chrono::seconds(1));

    // 3 is returned only when the port is absent both before and after the creation attempt.
    if (_powershell(env, cmd_verifier_port(spool)).code != 0) {
        const SortiePowershell creation = _powershell(env, cmd_creer_port(spool));
        // A port that exists after a failed creation is accepted.
        if (creation.code != 0 && _powershell(env, cmd_verifier_port(spool)).code != 0) {
            journal(QStringLiteral("Échec Add-PrinterPort : ") + creation.sortie.trimmed());
            return 3;
        }
    }

    // Add-Printer's output is trimmed into the log, and its failure gives code 4.
    const SortiePowershell imprimante = _powershell(env, cmd_creer_imprimante(spool));
    if (imprimante.code != 0) {
        journal(QStringLiteral("Échec Add-Printer : ") + imprimante.sortie.trimmed());
        return 4;
    }
    journal(QStringLiteral("Partie élevée : imprimante et port créés"));
    return 0;
}

int _admin_desinstaller(const QString &spool)
{
    return _admin_desinstaller(Environnement::systeme(), spool);
}

int _admin_desinstaller(const Environnement &env, const QString &spool)
{
    if (!env.plateforme)
        return 2;
#ifndef Q_OS_WIN
    if (cups(env))
        return _admin_desinstaller_cups(env);
#endif
    // The printer goes first and its port one second later. Neither result is checked, so this
    // half always returns 0 and desinstaller reports success whenever the elevated run finished.
    _powershell(env, cmd_retirer_imprimante());
    env.attendre(std::chrono::seconds(1));
    _powershell(env, cmd_retirer_port(spool));
    journal(QStringLiteral("Partie élevée : imprimante et port retirés"));
    return 0;
}

} // namespace driver_velinor
