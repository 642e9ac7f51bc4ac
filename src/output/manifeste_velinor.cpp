#include "manifeste_velinor.h"

#include "import/erreurs.h"
#include "originaux/budget_pixels.h"
#include "output/conteneur_velinor.h"
#include "output/conteneur_zip.h"
#include "output/json_velinor.h"

#include <QRegularExpression>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <cmath>

namespace manifeste_velinor {
namespace {

using namespace fichier_velinor;
using json_velinor::illisible;
using Json = nlohmann::json;

// The manifest's depth bounded while it is parsed: a hostile one may nest deeply.
Json manifeste_lu(const QByteArray &texte, const Limites &limites)
{
    const Json::parser_callback_t profondeur = [&limites](int p, Json::parse_event_t, Json &) {
        if (p > limites.profondeur)
            illisible(QStringLiteral("imbrication trop profonde"));
        return true;
    };
    Json m = Json::parse(texte.constData(), texte.constData() + texte.size(), profondeur, false);
    if (m.is_discarded() || !m.is_object())
        illisible(QStringLiteral("manifeste : ce n'est pas du JSON"));
    return m;
}

const Json &tableau(const Json &m, const char *cle, qint64 maximum)
{
    static const Json vide = Json::array();
    auto it = m.find(cle);
    if (it == m.end())
        return vide;
    if (!it->is_array())
        illisible(QStringLiteral("« %1 » n'est pas une liste").arg(QLatin1String(cle)));
    if (qint64(it->size()) > maximum)
        illisible(QStringLiteral("plus de %1 « %2 »").arg(maximum).arg(QLatin1String(cle)));
    return *it;
}

QString texte(const Json &o, const char *cle)
{
    auto it = o.find(cle);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

qint64 entier(const Json &o, const char *cle, const QString &ou, qint64 minimum, qint64 maximum)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_number_integer() || it->get<qint64>() < minimum || it->get<qint64>() > maximum)
        illisible(QStringLiteral("%1 : « %2 » invalide").arg(ou, QLatin1String(cle)));
    return it->get<qint64>();
}

// The parts the manifest lists: each name once, of the right form, present
// in the archive with the size listed; their bytes together within the bound.
QHash<QString, qint64> parties_lues(const Json &m, const conteneur_zip::Lecture &zip, const Limites &limites)
{
    static const QRegularExpression forme(
        QStringLiteral("^(originaux|images|documents|vignettes)/[0-9a-f]{64}\\.[a-z0-9]{1,5}$"));
    QHash<QString, qint64> parties;
    qint64 ensemble = 0;
    for (const Json &p : tableau(m, "parties", limites.entrees)) {
        if (!p.is_object())
            illisible(QStringLiteral("partie invalide"));
        const QString nom = texte(p, "nom");
        if (!forme.match(nom).hasMatch())
            illisible(QStringLiteral("nom de partie invalide"));
        if (parties.contains(nom))
            illisible(QStringLiteral("« %1 » nommée deux fois").arg(nom));
        const qint64 octets = entier(p, "octets", nom, 1, limites.octets_originaux);
        if (!zip.contient(nom))
            illisible(QStringLiteral("« %1 » manque").arg(nom));
        if (zip.taille_declaree(nom) != octets)
            illisible(QStringLiteral("« %1 » n'a pas la taille annoncée").arg(nom));
        if ((ensemble += octets) > limites.octets_originaux)
            illisible(QStringLiteral("les images d'origine réunies pèsent plus de %1 Mo")
                          .arg(limites.octets_originaux >> 20));
        parties.insert(nom, octets);
    }
    return parties;
}

Description description(const Json &o, int rang, const QHash<QString, qint64> &parties, const Limites &limites)
{
    const QString ou = QStringLiteral("original %1").arg(rang + 1);
    if (!o.is_object())
        illisible(ou);
    Description d;
    d.sorte = texte(o, "sorte");
    d.taille = QSize(int(entier(o, "w", ou, 1, budget_pixels::COTE_MAX)), int(entier(o, "h", ou, 1, budget_pixels::COTE_MAX)));
    if (!budget_pixels::accepte(d.taille) || qint64(d.taille.width()) * d.taille.height() > limites.pixels_original)
        illisible(QStringLiteral("%1 : image d'origine trop grande").arg(ou));
    auto nommee = [&](const char *cle, const QString &dossier, bool requise) {
        const QString nom = texte(o, cle);
        if (nom.isEmpty() && !requise && !o.contains(cle))
            return nom;
        if (!parties.contains(nom) || !nom.startsWith(dossier + QLatin1Char('/')))
            illisible(QStringLiteral("%1 : « %2 » ne nomme pas une partie du fichier").arg(ou, QLatin1String(cle)));
        return nom;
    };
    d.vignette = nommee("vignette", QStringLiteral("vignettes"), true);
    if (d.sorte == QLatin1String("fichier")) {
        d.partie = nommee("partie", QStringLiteral("originaux"), true);
    } else if (d.sorte == QLatin1String("png")) {
        d.partie = nommee("partie", QStringLiteral("images"), true);
    } else if (d.sorte == QLatin1String("page")) {
        d.document = nommee("document", QStringLiteral("documents"), true);
        d.partie = nommee("partie", QStringLiteral("images"), false);
        d.page = int(entier(o, "page", ou, 0, 1'000'000));
        auto a4 = o.find("sur_a4");
        d.sur_a4 = a4 != o.end() && a4->is_boolean() && a4->get<bool>();
        auto r = o.find("recadrage");
        if (r != o.end()) {
            if (!r->is_array() || r->size() != 4)
                illisible(QStringLiteral("%1 : recadrage invalide").arg(ou));
            double v[4];
            for (int i = 0; i < 4; ++i) {
                const Json &x = (*r)[size_t(i)];
                v[i] = x.is_number() ? x.get<double>() : -1;
                if (!(v[i] >= 0 && v[i] <= 1))
                    illisible(QStringLiteral("%1 : recadrage invalide").arg(ou));
            }
            d.recadrage = QRectF(v[0], v[1], v[2], v[3]);
        }
        // A cut page is its picture: without it, there is nothing to show.
        if (!d.recadrage.isEmpty() && d.partie.isEmpty())
            illisible(QStringLiteral("%1 : image de la page découpée manquante").arg(ou));
    } else {
        illisible(QStringLiteral("%1 : sorte inconnue").arg(ou));
    }
    return d;
}

void feuilles(const Json &m, const Limites &limites, Contenu &c)
{
    const Json &liste = tableau(m, "sheets", limites.feuilles);
    for (size_t i = 0; i < liste.size(); ++i) {
        const QString ou = QStringLiteral("feuille %1").arg(i + 1);
        if (!liste[i].is_object())
            illisible(ou);
        c.feuilles.append(Feuille{0, 0, json_velinor::longueur(liste[i], "w", ou, limites.cote),
                                  json_velinor::longueur(liste[i], "h", ou, limites.cote)});
    }
}

void elements(const Json &m, const Limites &limites, Contenu &c)
{
    const Json &items = tableau(m, "items", limites.elements);
    qint64 aire_elements = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Json &item = items[i];
        const QString ou = QStringLiteral("élément %1").arg(i + 1);
        if (!item.is_object())
            illisible(ou);
        ElementLu e{json_velinor::nombre(item, "x", ou), json_velinor::nombre(item, "y", ou),
                    json_velinor::cote(item, "w", ou, limites.cote), json_velinor::cote(item, "h", ou, limites.cote),
                    Original(), json_velinor::origine_lue(item, ou), QImage()};
        json_velinor::verifier_element(e, ou, limites, aire_elements);
        c.rang_original << int(entier(item, "original", ou, 0, qint64(c.originaux.size()) - 1));
        c.elements.append(std::move(e));
    }
}

} // namespace

Contenu lire(QIODevice &entree, const Limites &limites, const std::function<void(int, int)> &avancement)
{
    conteneur_zip::Bornes bornes;
    bornes.entrees = limites.entrees;
    bornes.taux = limites.taux;
    const conteneur_zip::Lecture zip(entree, bornes);
    const QString manifeste = conteneur_velinor::MANIFESTE;
    if (!zip.contient(manifeste))
        illisible(QStringLiteral("manifeste « %1 » manquant").arg(manifeste));
    const Json m = manifeste_lu(zip.lire(manifeste, limites.manifeste), limites);
    auto version = m.find("version");
    if (version == m.end() || !version->is_number_integer() || version->get<qint64>() != conteneur_velinor::VERSION)
        illisible(QStringLiteral("version inconnue"));
    const QHash<QString, qint64> parties = parties_lues(m, zip, limites);
    Contenu c;
    feuilles(m, limites, c);
    const Json &originaux = tableau(m, "originaux", limites.elements);
    for (size_t k = 0; k < originaux.size(); ++k)
        c.originaux << description(originaux[k], int(k), parties, limites);
    elements(m, limites, c);
    // The parts last, once everything that names them holds: each read once, within its listed size.
    int faites = 0;
    QList<std::pair<QString, std::optional<quint32>>> crcs;
    for (auto it = parties.cbegin(); it != parties.cend(); ++it) {
        std::optional<quint32> crc;
        c.parties.insert(it.key(), zip.lire(it.key(), it.value(), &crc));
        crcs.append({it.key(), crc});
        if (avancement)
            avancement(++faites, int(parties.size()));
    }
    // The stored parts' CRCs, checked on every core: a gigabyte of photos takes a second on one.
    const QList<bool> justes =
        QtConcurrent::blockingMapped(crcs, [&c](const std::pair<QString, std::optional<quint32>> &p) {
            return !p.second || conteneur_zip::Ecriture::crc32(c.parties.value(p.first)) == *p.second;
        });
    for (int i = 0; i < justes.size(); ++i)
        if (!justes[i])
            illisible(QStringLiteral("conteneur endommagé : « %1 » ne correspond pas à son CRC").arg(crcs[i].first));
    return c;
}

} // namespace manifeste_velinor
