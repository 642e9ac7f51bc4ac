/*
 * Keeps the program's settings as a JSON object in ~/.velinor_config.json, loaded lazily into one
 * process-wide store guarded by a mutex. lire, copie, the get_ accessors, ecrire and modifier all
 * work on that in-memory copy, and nothing reaches the disk until enregistrer or save_config
 * writes the whole object through QSaveFile. A file that exists but does not hold a JSON object is
 * copied to a .bak name before the first save replaces it. load_config reads the file directly,
 * bypassing the store. The typed getters turn loosely typed values into booleans, trimmed text and
 * clamped integers, with a fallback when a key is missing or unusable.
 */
#include "config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace config {
namespace {

struct Magasin {
    // Recursive, because enregistrer holds it while calling save_config, which locks it again. A
    // plain mutex would deadlock there.
    QRecursiveMutex verrou;
    Json donnees;
    bool charge = false;
    /// The file on disk held something other than a JSON object: it is kept
    /// aside before the first save replaces it.
    bool a_garder = false;
};

Magasin &magasin()
{
    // A function-local static, so it is built once on first use, and that initialisation is
    // thread-safe.
    static Magasin m;
    return m;
}

std::optional<Json> objet_du_fichier(const QString &chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray contenu = fichier.readAll();
    // Exceptions are off, so invalid JSON comes back as a discarded value instead of throwing.
    // Valid JSON that is not an object is refused the same way.
    Json lu = Json::parse(contenu.constBegin(), contenu.constEnd(), nullptr, false);
    if (lu.is_discarded() || !lu.is_object())
        return std::nullopt;
    return lu;
}

// Reads the file into the store, noting whether a damaged one must be kept.
void charger(Magasin &m)
{
    const QString chemin = chemin_config();
    std::optional<Json> lu = objet_du_fichier(chemin);
    // Only a file that failed to give an object yet has bytes is kept. A missing or empty file
    // leaves nothing worth saving.
    m.a_garder = !lu && QFileInfo(chemin).size() > 0;
    m.donnees = lu ? std::move(*lu) : defauts();
    m.charge = true;
}

// The first use of the store loads the file.
Json &donnees_chargees(Magasin &m)
{
    if (!m.charge)
        charger(m);
    return m.donnees;
}

// A copy of the damaged file beside it, under the first free name among
// ".velinor_config.json.bak", ".velinor_config.json.2.bak", …
bool garder_de_cote(const QString &chemin)
{
    for (int n = 1; n < 1000; ++n) {
        const QString copie = n == 1 ? chemin + QStringLiteral(".bak")
                                     : chemin + QStringLiteral(".%1.bak").arg(n);
        // exists follows symlinks, so a dangling link is caught by isSymLink and its name skipped.
        // The function fails when all 999 names are taken or the copy fails.
        if (QFileInfo::exists(copie) || QFileInfo(copie).isSymLink())
            continue;
        return QFile::copy(chemin, copie);
    }
    return false;
}

QString texte_nettoye(const Json &valeur)
{
    return texte(valeur).trimmed();
}

} // namespace

QString chemin_config()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".velinor_config.json"));
}

Json defauts()
{
    Json d = Json::object();
    d["msoffice_word"] = "";
    d["libreoffice_soffice"] = "";
    d["render_dpi"] = DEFAULT_RENDER_DPI;
    return d;
}

Json load_config()
{
    return objet_du_fichier(chemin_config()).value_or(defauts());
}

bool save_config(const Json &settings)
{
    std::string texte_json;
    try {
        // Invalid UTF-8 in strings is replaced rather than thrown on. Any other exception returns
        // false before the lock is taken or the file touched.
        texte_json = settings.dump(2, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception &) {
        return false;
    }
    texte_json += '\n';
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    donnees_chargees(m); // what the file held is known before anything replaces it
    // Once: the user's damaged file is never lost to the defaults. Without
    // that copy nothing is written over it.
    if (m.a_garder && QFileInfo::exists(chemin_config())) {
        if (!garder_de_cote(chemin_config()))
            return false;
        // Cleared only after a successful copy, so a failed copy is tried again at the next save.
        m.a_garder = false;
    }
    QSaveFile fichier(chemin_config());
    if (!fichier.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, leaving the old file untouched. commit replaces it only when
    // everything was written.
    if (fichier.write(texte_json.data(), qint64(texte_json.size())) != qint64(texte_json.size())) {
        fichier.cancelWriting();
        return false;
    }
    return fichier.commit();
}

void recharger()
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    // Rereads the file, dropping unsaved changes in memory and working out a_garder again.
    charger(m);
}

Json copie()
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    // A copy, so the caller keeps using it after the lock is released.
    return donnees_chargees(m);
}

Json lire(const std::string &cle)
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    const Json &d = donnees_chargees(m);
    auto it = d.find(cle);
    // A missing key gives null, which the getters read as unset.
    return it == d.end() ? Json() : *it;
}

void ecrire(const std::string &cle, Json valeur)
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    donnees_chargees(m)[cle] = std::move(valeur);
}

void modifier(const std::function<void(Json &)> &f)
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    // f runs under the lock, so several changes apply as one. The recursive mutex lets f call
    // lire.
    f(donnees_chargees(m));
}

bool enregistrer()
{
    Magasin &m = magasin();
    QMutexLocker verrou(&m.verrou);
    return save_config(donnees_chargees(m));
}

bool vrai(const Json &v)
{
    // null is false; numbers are true when non-zero, strings and containers when non-empty. So the
    // string "0" is true while 0.0 is false.
    if (v.is_null())
        return false;
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0.0;
    if (v.is_string())
        return !v.get_ref<const std::string &>().empty();
    if (v.is_array() || v.is_object())
        return !v.empty();
    return true;
}

QString texte(const Json &v)
{
    if (v.is_null())
        return QString();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Other values give their JSON text: 12 gives "12", true gives "true".
    return QString::fromStdString(v.dump());
}

bool entier(const Json &v, long long &resultat)
{
    if (v.is_boolean())
        return false;
    if (v.is_number_integer()) {
        resultat = v.get<long long>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Keeping |d| at or below 9e18, under the long long maximum of about 9.22e18, keeps the
        // cast from overflowing. Truncation goes toward zero: 299.9 gives 299 and -1.5 gives -1.
        // Booleans are refused.
        if (!std::isfinite(d) || std::fabs(d) > 9e18)
            return false;
        resultat = static_cast<long long>(std::trunc(d));
        return true;
    }
    if (v.is_string()) {
        bool ok = false;
        // Surrounding spaces are ignored: " 300 " gives 300, while "abc" fails and leaves resultat
        // unchanged.
        const long long n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            resultat = n;
        return ok;
    }
    return false;
}

int get_render_dpi()
{
    long long dpi = DEFAULT_RENDER_DPI;
    if (!entier(lire("render_dpi"), dpi))
        dpi = DEFAULT_RENDER_DPI;
    return int(std::clamp<long long>(dpi, MIN_RENDER_DPI, MAX_RENDER_DPI));
}

bool get_driver_rogner_blanc()
{
    const Json v = lire("driver_rogner_blanc");
    // An unset key means true. An explicit false, 0 or "" turns it off.
    return v.is_null() ? true : vrai(v);
}

bool get_reunir_impressions()
{
    return vrai(lire("reunir_impressions"));
}

QString get_source_fond()
{
    // A name listed in FONDS wins. Otherwise a non-empty scene_bg_image implies the file
    // background, and anything else gives the built-in one.
    const QString source = texte_nettoye(lire("scene_bg_source"));
    for (const char *fond : FONDS)
        if (source == QLatin1String(fond))
            return source;
    if (!texte_nettoye(lire("scene_bg_image")).isEmpty())
        return QString::fromLatin1(FOND_FICHIER);
    return QString::fromLatin1(FOND_INTEGRE);
}

QString get_dossier_referent()
{
    return texte_nettoye(lire("dossier_referent"));
}

QString get_lecteur_pdf()
{
    return texte_nettoye(lire("lecteur_pdf"));
}

bool get_ouvrir_pdf_apres()
{
    const Json v = lire("ouvrir_pdf_apres");
    return v.is_null() ? true : vrai(v);
}

int get_msg_font_size()
{
    long long taille = 10;
    if (!entier(lire("msg_font_size"), taille))
        taille = 10;
    // "30" gives 24, 5 gives 8, and "abc" gives 10.
    return int(std::clamp<long long>(taille, 8, 24));
}

QString depart_fichier(const QString &nom)
{
    const QString dossier = get_dossier_referent();
    // With no usable folder, the bare name comes back. An empty name returns the folder itself.
    if (dossier.isEmpty() || !QFileInfo(dossier).isDir())
        return nom;
    return nom.isEmpty() ? dossier : QDir(dossier).filePath(nom);
}

QString depart_fichier_pour(const char *sorte, const QString &nom)
{
    const QString referent = get_dossier_referent();
    // A valid referent folder overrides the last folder remembered for this kind.
    if (!referent.isEmpty() && QFileInfo(referent).isDir())
        return depart_fichier(nom);
    const Json derniers = lire("derniers_dossiers");
    const auto it = derniers.is_object() ? derniers.find(sorte) : derniers.end();
    const QString dossier = it != derniers.end() ? texte(*it).trimmed() : QString();
    if (dossier.isEmpty() || !QFileInfo(dossier).isDir())
        return nom;
    return nom.isEmpty() ? dossier : QDir(dossier).filePath(nom);
}

void retenir_dossier(const char *sorte, const QString &chemin)
{
    if (chemin.trimmed().isEmpty())
        return;
    const QFileInfo info(chemin);
    // A file's path remembers its folder, and a folder's path remembers that folder.
    const QString dossier = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    bool change = false;
    modifier([&](Json &reglages) {
        Json &derniers = reglages["derniers_dossiers"];
        if (!derniers.is_object())
            derniers = Json::object();
        const std::string valeur = dossier.toStdString();
        // An unchanged value leaves change false, so repeated calls cause no disk write.
        if (derniers.value(sorte, std::string()) == valeur)
            return;
        derniers[sorte] = valeur;
        change = true;
    });
    if (change)
        enregistrer();
}

Json get_agencement_barres()
{
    const Json v = lire("agencement_barres");
    return v.is_object() ? v : Json::object();
}

void set_agencement_barres(const Json &agencement)
{
    // Saved at once, not at the next enregistrer.
    ecrire("agencement_barres", agencement);
    enregistrer();
}

} // namespace config
