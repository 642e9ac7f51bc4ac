// The spool watcher of the virtual printer, and the process modes of the printer switches.

#include "driver_velinor.h"

#include "printer/plateforme_imprimante.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>

namespace driver_velinor {

namespace {

QString natif(const QString &chemin)
{
    return QDir::toNativeSeparators(chemin);
}

std::chrono::milliseconds duree(double secondes)
{
    return std::chrono::milliseconds(qRound64(secondes * 1000));
}

QString cle_texte(const nlohmann::json &fiche, const char *cle)
{
    const auto valeur = fiche.find(cle);
    if (valeur == fiche.end() || !valeur->is_string() || valeur->get<std::string>().empty())
        throw std::runtime_error(std::string("clé « ") + cle + " » absente de imprimante.json");
    return QString::fromStdString(valeur->get<std::string>());
}

/// Opens a filed print in a new Velinor, as the installation's record says, read anew each time.
void ouvrir_impression(const Environnement &env, const QString &impression)
{
    QFile fichier(chemins().FICHIER_CONFIG);
    if (!fichier.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (natif(chemins().FICHIER_CONFIG) + QStringLiteral(" : ") + fichier.errorString()).toStdString());
    const nlohmann::json fiche = nlohmann::json::parse(fichier.readAll().toStdString());
    if (!fiche.is_object())
        throw std::runtime_error("imprimante.json ne contient pas d'objet JSON");
    const QString lanceur = cle_texte(fiche, "lanceur");
    const QString velinor = cle_texte(fiche, "velinor");
    env.plateforme->lancer(lanceur.toStdString(), _ligne_windows({lanceur, natif(impression)}).toStdString(),
                           natif(QFileInfo(velinor).absolutePath()).toStdString(), false);
}

/// One pass: a finished print (not empty, movable) is filed and opened.
void passe(const Environnement &env)
{
    const Chemins &c = chemins();
    const QFileInfo spool(c.FICHIER_SPOOL);
    if (!spool.isFile() || spool.size() <= 0)
        return;

    // The prints folder may have been removed since the start; without it no print
    // could ever be filed again.
    if (!QDir().mkpath(c.DOSSIER_IMPRESSIONS))
        throw std::runtime_error(("impossible de créer " + natif(c.DOSSIER_IMPRESSIONS)).toStdString());

    const QString destination = _nom_unique(env.maintenant());
    try {
        env.plateforme->remplacer(natif(c.FICHIER_SPOOL).toStdString(), natif(destination).toStdString());
    } catch (const std::exception &) {
        return; // still being written: the next pass tries again under a fresh name
    }

    journal(QStringLiteral("Impression reçue → ") + QFileInfo(destination).fileName());
    try {
        ouvrir_impression(env, destination);
    } catch (const std::exception &e) {
        journal(QStringLiteral("Impossible de lancer Velinor : ") + QString::fromUtf8(e.what()));
    }
}

/// Installs or removes without a window: the message goes to the console, the outcome
/// to the exit code.
int commande_imprimante(const Environnement &env, bool installation)
{
    Resultat r;
    try {
        r = installation ? installer(env) : desinstaller(env);
    } catch (const std::exception &e) {
        r = {false, QString::fromUtf8(e.what())};
    }
    std::fprintf(r.succes ? stdout : stderr, "%s\n", r.message.toUtf8().constData());
    return r.succes ? 0 : 1;
}

} // namespace

QString _nom_unique()
{
    return _nom_unique(QDateTime::currentDateTime());
}

QString _nom_unique(const QDateTime &maintenant)
{
    const QDir dossier(chemins().DOSSIER_IMPRESSIONS);
    const QString base = QStringLiteral("impression_") + maintenant.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString nom = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(dossier.filePath(nom)); ++n)
        nom = base + QStringLiteral("_%1.pdf").arg(n);
    return dossier.filePath(nom);
}

void _nettoyer_vieilles_impressions()
{
    _nettoyer_vieilles_impressions(QDateTime::currentDateTime());
}

void _nettoyer_vieilles_impressions(const QDateTime &maintenant)
{
    const QDateTime limite = maintenant.addSecs(-qint64(JOURS_CONSERVATION) * 86400);
    const QDir dossier(chemins().DOSSIER_IMPRESSIONS);
    const QFileInfoList fichiers = dossier.entryInfoList(
        {QStringLiteral("impression_*.pdf")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &fichier : fichiers) {
        const QDateTime modifie = fichier.lastModified();
        if (modifie.isValid() && modifie < limite)
            QFile::remove(fichier.absoluteFilePath());
    }
}

void _nettoyer_travaux_abandonnes(const QDateTime &maintenant)
{
    const QDateTime limite = maintenant.addSecs(-qint64(MINUTES_TRAVAIL_ABANDONNE) * 60);
    const QDir dossier(chemins().DOSSIER_SPOOL);
    // The backend's name for a job being written: "." + spool file + "." + job + "." + pid + ".part".
    const QString motif = QLatin1Char('.') + QFileInfo(chemins().FICHIER_SPOOL).fileName() + QStringLiteral(".*.part");
    const QFileInfoList fichiers = dossier.entryInfoList({motif}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &fichier : fichiers) {
        const QDateTime modifie = fichier.lastModified();
        if (modifie.isValid() && modifie < limite)
            QFile::remove(fichier.absoluteFilePath());
    }
}

void _guetteur()
{
    _guetteur(Environnement::systeme());
}

void _guetteur(const Environnement &env)
{
    if (!env.plateforme)
        return;
    // Kept until the process ends: one watcher per session.
    if (!env.plateforme->prendre_mutex(NOM_MUTEX))
        return;
    journal(QStringLiteral("Guetteur démarré"));

    const Chemins &c = chemins();
    QDir().mkpath(c.DOSSIER_SPOOL);
    QDir().mkpath(c.DOSSIER_IMPRESSIONS);
    _nettoyer_vieilles_impressions(env.maintenant());
    _nettoyer_travaux_abandonnes(env.maintenant());
    QDateTime prochain_nettoyage = env.maintenant().addSecs(qint64(MINUTES_TRAVAIL_ABANDONNE) * 60);

    for (;;) {
        // Checked first: the print still in the spool file waits for the next watcher.
        if (QFileInfo::exists(c.DRAPEAU_STOP)) {
            journal(QStringLiteral("Guetteur arrêté (drapeau de stop)"));
            return;
        }
        // A watcher lives as long as the session: what a killed job left goes in the meantime.
        if (env.maintenant() >= prochain_nettoyage) {
            _nettoyer_travaux_abandonnes(env.maintenant());
            prochain_nettoyage = env.maintenant().addSecs(qint64(MINUTES_TRAVAIL_ABANDONNE) * 60);
        }
        try {
            passe(env);
        } catch (const std::exception &e) {
            journal(QStringLiteral("Incident dans la boucle du guetteur : ") + QString::fromUtf8(e.what()));
            env.attendre(duree(PAUSE_INCIDENT_S));
        }
        env.attendre(duree(INTERVALLE_S));
    }
}

// ---- process modes -----------------------------------------------------------------

bool est_commande_imprimante(const QStringList &arguments)
{
    return arguments.contains(QLatin1String(ARG_INSTALLER_IMPRIMANTE))
        || arguments.contains(QLatin1String(ARG_DESINSTALLER_IMPRIMANTE));
}

bool est_mode_imprimante(const QStringList &arguments)
{
    return arguments.contains(QLatin1String(ARG_GUETTEUR))
        || arguments.contains(QLatin1String(ARG_ADMIN_INSTALLER))
        || arguments.contains(QLatin1String(ARG_ADMIN_DESINSTALLER)) || est_commande_imprimante(arguments);
}

int executer_mode_imprimante(const QStringList &arguments)
{
#ifdef _WIN32
    // The spool path may hold characters that the narrow arguments cannot carry.
    QStringList larges;
    for (const std::string &argument : arguments_windows())
        larges << QString::fromStdString(argument);
    if (est_mode_imprimante(larges))
        return executer_mode_imprimante(Environnement::systeme(), larges);
#endif
    return executer_mode_imprimante(Environnement::systeme(), arguments);
}

int executer_mode_imprimante(const Environnement &env, const QStringList &arguments)
{
    if (arguments.contains(QLatin1String(ARG_GUETTEUR))) {
        _guetteur(env);
        return 0;
    }
    for (const bool installation : {true, false}) {
        const qsizetype i =
            arguments.indexOf(QLatin1String(installation ? ARG_ADMIN_INSTALLER : ARG_ADMIN_DESINSTALLER));
        if (i < 0)
            continue;
        if (!env.plateforme) {
            // Nobody starts these here; a person typing them deserves a word.
            std::fprintf(stderr, "Velinor : %s\n", MSG_HORS_WINDOWS);
            return 2;
        }
        // As root, in root's environment: no file of root's in anyone's folders, the
        // caller logs what is said here.
        if (env.plateforme->systeme() == Plateforme::Systeme::cups)
            journal_vers_sortie_erreur();
        const QString spool = i + 1 < arguments.size() ? arguments.at(i + 1) : natif(chemins().FICHIER_SPOOL);
        return installation ? _admin_installer(env, spool) : _admin_desinstaller(env, spool);
    }
    if (est_commande_imprimante(arguments))
        return commande_imprimante(env, arguments.contains(QLatin1String(ARG_INSTALLER_IMPRIMANTE)));
    return 0;
}

} // namespace driver_velinor
