/*
 * Supplies the options dialog's helpers that touch no widget: the fixed rendering resolutions and
 * the nearest-match lookup that turns a stored dpi into a list index, the converter paths read
 * from the settings for export and handed to the converter registry on import, and the JSON file
 * writer and reader behind export and import. Each failure in the file helpers becomes a
 * std::runtime_error carrying a French message, which the dialog shows as it is.
 */
#include "reglages.h"

#include "import/convertisseurs.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace options {
namespace {

using config::Json;

std::runtime_error erreur(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

} // namespace

const QList<Qualite> &QUALITES()
{
    static const QList<Qualite> qualites = {
        {QStringLiteral("Écran — 96 ppp (rapide)"), 96},
        {QStringLiteral("Correcte — 150 ppp"), 150},
        {QStringLiteral("Impression — 300 ppp  (recommandé)"), 300},
        {QStringLiteral("Fine — 400 ppp"), 400},
        {QStringLiteral("Maximale — 600 ppp  (lourd)"), 600},
    };
    return qualites;
}

int choix_qualite(long long ppp)
{
    const QList<Qualite> &qualites = QUALITES();
    int meilleur = 0;
    // Starting from index 0 and scanning upward: for ppp 225, both 150 and 300 are 75 away, so
    // index 1 (150) stays; ppp 0 gives 0 and ppp 10000 gives 4.
    for (int i = 1; i < qualites.size(); ++i) {
        // Strictly nearer only: a tie keeps the earlier, lower choice.
        if (std::llabs(qualites[i].ppp - ppp) < std::llabs(qualites[meilleur].ppp - ppp))
            meilleur = i;
    }
    return meilleur;
}

QString code_couleur(const QColor &couleur)
{
    return couleur.name(QColor::HexRgb).toLower();
}

const QStringList &CLES_CONVERTISSEURS()
{
    // Filled once, on first call, in the converter registry's order; the static list does not
    // follow later changes to that registry.
    static const QStringList cles = [] {
        QStringList l;
        for (const auto &c : convertisseurs::CONVERTISSEURS())
            l << c.cle;
        return l;
    }();
    return cles;
}

namespace {

// The paths object as the converter registry reads it: the older keys fill it
// only when `convertisseurs` is missing, and only with non-empty paths.
Json chemins_de(const Json &reglages)
{
    auto it = reglages.find("convertisseurs");
    if (it != reglages.end() && it->is_object())
        return *it;
    Json chemins = Json::object();
    const std::pair<const char *, const char *> anciennes[] = {{"word", "msoffice_word"},
                                                               {"libreoffice", "libreoffice_soffice"}};
    // Unlike importer_convertisseurs, a missing or blank older key adds nothing here.
    for (const auto &[cle, ancienne] : anciennes) {
        auto v = reglages.find(ancienne);
        const QString chemin = v == reglages.end() ? QString() : config::texte(*v).trimmed();
        if (!chemin.isEmpty())
            chemins[cle] = chemin.toStdString();
    }
    return chemins;
}

} // namespace

Json chemins_convertisseurs()
{
    return chemins_de(config::copie());
}

void retenir_convertisseur(const QString &cle, const QString &chemin)
{
    convertisseurs::retenir(cle, chemin);
}

void importer_convertisseurs(const Json &importe)
{
    Json chemins;
    auto it = importe.find("convertisseurs");
    if (it != importe.end() && it->is_object()) {
        chemins = *it;
    } else {
        auto ancien = [&](const char *cle) {
            auto v = importe.find(cle);
            return v == importe.end() ? Json("") : Json(config::texte(*v).toStdString());
        };
        // Both older keys are always set here, a missing one as an empty string, which
        // retenir_convertisseur treats as forgetting that path.
        chemins = Json::object();
        chemins["word"] = ancien("msoffice_word");
        chemins["libreoffice"] = ancien("libreoffice_soffice");
    }
    for (auto e = chemins.begin(); e != chemins.end(); ++e) {
        const QString cle = QString::fromStdString(e.key());
        // Only keys the registry knows are passed on, so a stray key in an imported file changes
        // nothing.
        if (CLES_CONVERTISSEURS().contains(cle))
            retenir_convertisseur(cle, config::texte(e.value()));
    }
}

void ecrire_fichier_json(const QString &chemin, const Json &contenu)
{
    // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing, and the
    // trailing newline ends the file cleanly.
    const std::string texte = contenu.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled write leaves any earlier file untouched.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw erreur(fichier.errorString());
    if (fichier.write(texte.data(), qint64(texte.size())) != qint64(texte.size())) {
        const QString raison = fichier.errorString();
        fichier.cancelWriting();
        throw erreur(raison);
    }
    if (!fichier.commit())
        throw erreur(fichier.errorString());
}

Json lire_fichier_json(const QString &chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw erreur(fichier.errorString());
    const QByteArray contenu = fichier.readAll();
    // With exceptions turned off, malformed JSON yields a discarded value instead of throwing; it
    // is tested just below.
    Json lu = Json::parse(contenu.constBegin(), contenu.constEnd(), nullptr, false);
    if (lu.is_discarded())
        throw erreur(QStringLiteral("le fichier n'est pas au format JSON."));
    if (!lu.is_object())
        throw erreur(QStringLiteral("le fichier ne contient pas un objet JSON."));
    return lu;
}

} // namespace options
