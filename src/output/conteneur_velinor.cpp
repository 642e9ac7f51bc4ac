#include "conteneur_velinor.h"

#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/origines.h"
#include "import/pixels_gardes.h"
#include "import/source_pdf.h"
#include "originaux/budget_pixels.h"
#include "originaux/png_rapide.h"
#include "output/conteneur_zip.h"
#include "output/json_velinor.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <numeric>

namespace conteneur_velinor {
namespace {

using namespace fichier_velinor;
using json_velinor::illisible;
using Json = nlohmann::json;
using JsonOrdonne = nlohmann::ordered_json;

// ---------------------------------------------------------------- writing

// One distinct original as it goes into the file.
struct Plan {
    Original original;
    QImage vignette_element;   ///< one of its elements' display thumbnails, when made
    QString sorte;             ///< "fichier", "png" or "page"
    QByteArray octets;         ///< its own part: the file's bytes, or a PNG (a cut page's too)
    QString extension;         ///< of a file's bytes
    QByteArray document;       ///< a page's document
    originaux::Passage passage;
    QByteArray vignette;
    bool vignette_png = false;
};

QByteArray png_de(const QImage &image)
{
    if (image.isNull())
        throw std::runtime_error("image illisible");
    QByteArray png = png_rapide::ecrire(image);
    if (png.isEmpty()) {
        // Palettes and deep colour: Qt's writer at zlib's fastest level.
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        if (!image.save(&tampon, "PNG", 85))
            throw std::runtime_error("encodage PNG impossible");
    }
    return png;
}

QString extension_de(const QByteArray &octets)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QString format = QString::fromLatin1(QImageReader::imageFormat(&tampon)).toLower();
    if (format == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (format == QLatin1String("tiff"))
        return QStringLiteral("tif");
    static const QRegularExpression simple(QStringLiteral("^[a-z0-9]{1,5}$"));
    return simple.match(format).hasMatch() ? format : QStringLiteral("img");
}

// The reduced copy that stands for the original until its pixels are needed:
// the load's own, else an element's display thumbnail, else a reduced decoding.
QImage source_vignette(const Plan &p)
{
    const QImage apercu = p.original.apercu();
    if (!apercu.isNull())
        return apercu.width() > COTE_VIGNETTE || apercu.height() > COTE_VIGNETTE
            ? apercu.scaled(COTE_VIGNETTE, COTE_VIGNETTE, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : apercu;
    const QSize taille = p.original.size();
    const QSize cible = taille.scaled(COTE_VIGNETTE, COTE_VIGNETTE, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QSize vue = p.vignette_element.size();
    // A thumbnail shown stretched is not the picture's shape: not that one.
    if (!vue.isEmpty() && vue.width() >= cible.width()
        && std::abs(double(vue.width()) / vue.height() - double(taille.width()) / taille.height()) * vue.height() < 1.5)
        return p.vignette_element.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return p.original.reduite(std::max(taille.width(), taille.height()) > COTE_VIGNETTE ? cible : taille);
}

void preparer(Plan &p)
{
    const std::optional<originaux::Passage> passage = p.original.passage();
    const std::optional<originaux::Encodage> encodage = p.original.encodage();
    // A protected document would need its password in the file: such a page
    // goes as its picture instead, and prints as such.
    if (passage && passage->sorte == originaux::Passage::Sorte::PagePdf && passage->mot_de_passe.isEmpty()) {
        p.sorte = QStringLiteral("page");
        p.passage = *passage;
        p.document = passage->octets;
        // A page cut at load is a picture of part of it: that picture goes too.
        if (!passage->recadrage.isEmpty())
            p.octets = encodage && encodage->sorte == originaux::Encodage::Sorte::Png
                ? encodage->octets
                : png_de(p.original.image_passagere());
    } else if (encodage) {
        p.sorte = encodage->sorte == originaux::Encodage::Sorte::Fichier ? QStringLiteral("fichier")
                                                                          : QStringLiteral("png");
        p.octets = encodage->octets;
        if (p.sorte == QLatin1String("fichier"))
            p.extension = extension_de(p.octets);
    } else {
        p.sorte = QStringLiteral("png");
        p.octets = png_de(p.original.image_passagere());
    }
    const QImage vignette = source_vignette(p);
    if (vignette.isNull())
        throw std::runtime_error("vignette impossible à faire");
    p.vignette_png = vignette.hasAlphaChannel();
    QBuffer tampon(&p.vignette);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter ecrivain(&tampon, p.vignette_png ? "png" : "jpeg");
    if (!p.vignette_png)
        ecrivain.setQuality(85);
    if (!ecrivain.write(vignette))
        throw std::runtime_error("vignette impossible à écrire");
}

// The SHA-256 of each distinct buffer, keyed by its bytes' address: an
// original's bytes are shared, never copied, so the same bytes have one address.
class Noms
{
public:
    void ajouter(const QByteArray &octets)
    {
        if (!octets.isEmpty() && !index_.contains(cle(octets))) {
            index_.insert(cle(octets), int(tampons_.size()));
            tampons_ << octets;
        }
    }

    void calculer()
    {
        empreintes_ = QtConcurrent::blockingMapped(tampons_, [](const QByteArray &o) {
            return QString::fromLatin1(origines::empreinte(o).toHex());
        });
    }

    QString nom(const QString &dossier, const QByteArray &octets, const QString &extension) const
    {
        return dossier + QLatin1Char('/') + empreintes_[index_.value(cle(octets))] + QLatin1Char('.') + extension;
    }

private:
    static QPair<quintptr, qsizetype> cle(const QByteArray &o) { return {quintptr(o.constData()), o.size()}; }
    QHash<QPair<quintptr, qsizetype>, int> index_;
    QList<QByteArray> tampons_;
    QList<QString> empreintes_;
};

QSize taille_vignette(const ElementAEcrire &e)
{
    return e.vignette.isNull() && e.vignette_a_faire.isValid() ? e.vignette_a_faire : e.vignette.size();
}

JsonOrdonne recadrage_json(const QRectF &r)
{
    return JsonOrdonne::array({r.x(), r.y(), r.width(), r.height()});
}

} // namespace

bool est_conteneur(QIODevice &entree)
{
    // A local header is 30 bytes, then the first entry's name.
    const QByteArray tete = entree.peek(30 + MANIFESTE.size());
    return tete.startsWith("PK\x03\x04") && tete.mid(30) == MANIFESTE.toLatin1();
}

bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements,
            const Progression &progression, QString *raison)
{
    const int total = int(elements.size());
    if (progression)
        progression({0, total, 0});
    // Each distinct original once, in order of first use.
    QList<Plan> plans;
    QHash<qint64, int> rang_de;
    QList<int> rang_element;
    for (const ElementAEcrire &e : elements) {
        auto it = rang_de.constFind(e.original.cle());
        if (it == rang_de.cend()) {
            it = rang_de.insert(e.original.cle(), int(plans.size()));
            plans.append(Plan{e.original, {}, {}, {}, {}, {}, {}, {}, false});
        }
        Plan &p = plans[*it];
        if (p.vignette_element.isNull() && !e.vignette.isNull())
            p.vignette_element = e.vignette;
        rang_element << *it;
    }
    QtConcurrent::blockingMap(plans, preparer);

    Noms noms;
    for (const Plan &p : std::as_const(plans)) {
        noms.ajouter(p.octets);
        noms.ajouter(p.document);
        noms.ajouter(p.vignette);
    }
    noms.calculer();

    // The manifest, then the parts in order of first use, each once.
    JsonOrdonne parties = JsonOrdonne::array();
    QList<std::pair<QString, QByteArray>> a_ecrire;
    QSet<QString> deja;
    auto partie = [&](const QString &dossier, const QByteArray &octets, const QString &extension) {
        const QString nom = noms.nom(dossier, octets, extension);
        if (!deja.contains(nom)) {
            deja.insert(nom);
            parties.push_back({{"nom", nom.toStdString()}, {"octets", octets.size()}});
            a_ecrire.append({nom, octets});
        }
        return nom.toStdString();
    };
    JsonOrdonne originaux = JsonOrdonne::array();
    for (Plan &p : plans) {
        JsonOrdonne o;
        o["sorte"] = p.sorte.toStdString();
        o["w"] = p.original.width();
        o["h"] = p.original.height();
        if (p.sorte == QLatin1String("fichier"))
            o["partie"] = partie(QStringLiteral("originaux"), p.octets, p.extension);
        else if (!p.octets.isEmpty())
            o["partie"] = partie(QStringLiteral("images"), p.octets, QStringLiteral("png"));
        if (p.sorte == QLatin1String("page")) {
            o["document"] = partie(QStringLiteral("documents"), p.document, QStringLiteral("pdf"));
            o["page"] = p.passage.page;
            o["sur_a4"] = p.passage.sur_a4;
            if (!p.passage.recadrage.isEmpty())
                o["recadrage"] = recadrage_json(p.passage.recadrage);
        }
        o["vignette"] = partie(QStringLiteral("vignettes"), p.vignette,
                               p.vignette_png ? QStringLiteral("png") : QStringLiteral("jpg"));
        originaux.push_back(std::move(o));
    }
    JsonOrdonne manifeste;
    manifeste["version"] = VERSION;
    manifeste["sheets"] = JsonOrdonne::array();
    for (const Feuille &f : feuilles)
        manifeste["sheets"].push_back({{"x", f.x}, {"y", f.y}, {"w", f.w}, {"h", f.h}});
    manifeste["items"] = JsonOrdonne::array();
    for (int i = 0; i < elements.size(); ++i) {
        const ElementAEcrire &e = elements[i];
        const QSize taille = taille_vignette(e);
        manifeste["items"].push_back({{"x", std::isfinite(e.x) ? e.x : 0.0},
                                      {"y", std::isfinite(e.y) ? e.y : 0.0},
                                      {"w", taille.width()},
                                      {"h", taille.height()},
                                      {"original", rang_element[i]},
                                      {"origine", JsonOrdonne::parse(json_velinor::origine_json(e.origine))}});
    }
    manifeste["originaux"] = std::move(originaux);
    manifeste["parties"] = std::move(parties);
    const QByteArray texte = QByteArray::fromStdString(manifeste.dump(-1, ' ', true));

    conteneur_zip::Ecriture zip(sortie);
    bool ok = zip.ajouter(MANIFESTE, texte, true);
    for (const auto &[nom, octets] : std::as_const(a_ecrire))
        ok = ok && zip.ajouter(nom, octets, false);
    ok = ok && zip.fermer([&](double part) {
        if (progression)
            progression({int(std::floor(part * total)), total, part});
    });
    if (!ok && raison)
        *raison = zip.erreur();
    if (ok && progression)
        progression({total, total, 1.0});
    return ok;
}

// ---------------------------------------------------------------- reading

namespace {

// An original as the manifest describes it, its parts checked.
struct Description {
    QString sorte;
    QSize taille;
    QString partie, document, vignette;
    int page = 0;
    bool sur_a4 = false;
    QRectF recadrage;
};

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

int entier(const Json &o, const char *cle, const QString &ou, qint64 minimum, qint64 maximum)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_number_integer() || it->get<qint64>() < minimum || it->get<qint64>() > maximum)
        illisible(QStringLiteral("%1 : « %2 » invalide").arg(ou, QLatin1String(cle)));
    return int(it->get<qint64>());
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
    d.taille = QSize(entier(o, "w", ou, 1, budget_pixels::COTE_MAX), entier(o, "h", ou, 1, budget_pixels::COTE_MAX));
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
        d.page = entier(o, "page", ou, 0, 1'000'000);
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

// A thumbnail read: small, by its header, before it is decoded; null when it
// does not have the original's shape (it then stands for nothing).
QImage vignette_lue(const QByteArray &octets, const QSize &taille)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QSize declaree = lecteur.size();
    if (!declaree.isValid() || declaree.width() > 4 * COTE_VIGNETTE || declaree.height() > 4 * COTE_VIGNETTE)
        return {};
    QImage image = lecteur.read();
    if (image.isNull())
        return {};
    const QSize forme = taille.scaled(image.size(), Qt::KeepAspectRatio);
    if (std::abs(forme.width() - image.width()) > 1 || std::abs(forme.height() - image.height()) > 1)
        return {};
    if (!image.hasAlphaChannel() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

class Lecteur
{
public:
    Lecteur(QIODevice &entree, const Limites &limites, const Progression &progression)
        : limites_(limites), progression_(progression), zip_(entree, bornes(limites))
    {
    }

    MiseEnPage lire()
    {
        if (!zip_.contient(MANIFESTE))
            illisible(QStringLiteral("manifeste « %1 » manquant").arg(MANIFESTE));
        const Json m = manifeste_lu(zip_.lire(MANIFESTE, limites_.manifeste), limites_);
        auto version = m.find("version");
        if (version == m.end() || !version->is_number_integer() || version->get<qint64>() != VERSION)
            illisible(QStringLiteral("version inconnue"));
        parties_ = parties_lues(m, zip_, limites_);
        MiseEnPage resultat;
        feuilles(m, resultat);
        const Json &items = tableau(m, "items", limites_.elements);
        const Json &originaux = tableau(m, "originaux", limites_.elements);
        for (size_t k = 0; k < originaux.size(); ++k)
            descriptions_ << description(originaux[k], int(k), parties_, limites_);
        elements(items, resultat);
        construire(resultat);
        return resultat;
    }

private:
    static conteneur_zip::Bornes bornes(const Limites &limites)
    {
        conteneur_zip::Bornes b;
        b.entrees = limites.entrees;
        b.taux = limites.taux;
        return b;
    }

    void feuilles(const Json &m, MiseEnPage &resultat)
    {
        const Json &liste = tableau(m, "sheets", limites_.feuilles);
        for (size_t i = 0; i < liste.size(); ++i) {
            const QString ou = QStringLiteral("feuille %1").arg(i + 1);
            if (!liste[i].is_object())
                illisible(ou);
            resultat.feuilles.append(Feuille{0, 0, json_velinor::longueur(liste[i], "w", ou, limites_.cote),
                                             json_velinor::longueur(liste[i], "h", ou, limites_.cote)});
        }
    }

    void elements(const Json &items, MiseEnPage &resultat)
    {
        qint64 aire_elements = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const Json &item = items[i];
            const QString ou = QStringLiteral("élément %1").arg(i + 1);
            if (!item.is_object())
                illisible(ou);
            ElementLu e{json_velinor::nombre(item, "x", ou), json_velinor::nombre(item, "y", ou),
                        json_velinor::cote(item, "w", ou, limites_.cote), json_velinor::cote(item, "h", ou, limites_.cote),
                        Original(), json_velinor::origine_lue(item, ou), QImage()};
            if (std::abs(e.x) > limites_.position || std::abs(e.y) > limites_.position)
                illisible(QStringLiteral("%1 : position hors du bureau").arg(ou));
            const qint64 aire = qint64(e.w) * e.h;
            if (aire > limites_.aire_element)
                illisible(QStringLiteral("%1 : taille %2 × %3 démesurée").arg(ou).arg(e.w).arg(e.h));
            if ((aire_elements += aire) > limites_.aire_elements)
                illisible(QStringLiteral("les éléments réunis sont trop grands"));
            rang_original_ << entier(item, "original", ou, 0, qint64(descriptions_.size()) - 1);
            resultat.elements.append(std::move(e));
        }
    }

    QByteArray partie(const QString &nom)
    {
        auto it = lues_.constFind(nom);
        if (it != lues_.cend())
            return *it;
        const QByteArray octets = zip_.lire(nom, parties_.value(nom));
        lues_.insert(nom, octets);
        ++parties_faites_;
        if (progression_)
            progression_({parties_faites_, int(parties_.size()), double(parties_faites_) / std::max(1, int(parties_.size()))});
        return octets;
    }

    std::shared_ptr<const source_pdf::Document> document(const QString &nom)
    {
        auto &d = documents_[nom];
        if (!d)
            d = std::make_shared<const source_pdf::Document>(source_pdf::Document{partie(nom), {}});
        return d;
    }

    Original original(const Description &d, QImage apercu)
    {
        const QString ou = QStringLiteral("« %1 »").arg(d.partie.isEmpty() ? d.document : d.partie);
        Original o;
        if (d.sorte == QLatin1String("fichier")) {
            o = aiguillage::relire_octets(partie(d.partie), std::move(apercu));
        } else if (!d.partie.isEmpty()) {
            const QByteArray png = partie(d.partie);
            if (png_rapide::taille(png) != d.taille)
                illisible(QStringLiteral("%1 : image illisible ou d'une autre taille").arg(ou));
            std::optional<originaux::Passage> passage;
            if (d.sorte == QLatin1String("page"))
                passage = originaux::Passage{originaux::Passage::Sorte::PagePdf, document(d.document)->octets, d.page,
                                             {}, d.recadrage, d.sur_a4};
            o = pixels_gardes::png(png, std::move(apercu), std::move(passage));
        } else {
            o = source_pdf::page(document(d.document), d.page, d.taille, d.sur_a4, std::move(apercu));
        }
        if (o.isNull() || o.size() != d.taille)
            illisible(QStringLiteral("%1 : image illisible ou d'une autre taille").arg(ou));
        return o;
    }

    void construire(MiseEnPage &resultat)
    {
        // The thumbnails first: small, decoded a few at a time; then each original
        // from its bytes, read once however many originals share them.
        QList<int> utilises;
        QList<int> premier(descriptions_.size(), -1);
        for (int i = 0; i < rang_original_.size(); ++i)
            if (premier[rang_original_[i]] < 0) {
                premier[rang_original_[i]] = i;
                utilises << rang_original_[i];
            }
        QList<QByteArray> vignettes;
        for (int k : std::as_const(utilises))
            vignettes << partie(descriptions_[k].vignette);
        QList<QImage> apercus(utilises.size());
        // Decoded in parallel: each index to its own slot.
        QList<int> rangs(utilises.size());
        std::iota(rangs.begin(), rangs.end(), 0);
        QtConcurrent::blockingMap(rangs, [&](int j) {
            QImage a = vignette_lue(vignettes[j], descriptions_[utilises[j]].taille);
            // Only a copy smaller than the picture stands for it.
            const QSize t = descriptions_[utilises[j]].taille;
            if (a.width() >= t.width() || a.height() >= t.height())
                a = QImage();
            apercus[j] = std::move(a);
        });
        QList<Original> faits(descriptions_.size());
        for (int j = 0; j < utilises.size(); ++j) {
            const int k = utilises[j];
            // The provenance of its first element, which every element sharing it has too.
            faits[k] = original(descriptions_[k], apercus[j]).avec_origine(resultat.elements[premier[k]].origine);
        }
        // Each element's thumbnail from its original's reduced copy, within the budget.
        qint64 aire_vignettes = 0;
        QHash<QPair<qint64, QPair<int, int>>, QImage> faites;
        for (int i = 0; i < resultat.elements.size(); ++i) {
            ElementLu &e = resultat.elements[i];
            e.original = faits[rang_original_[i]];
            const QImage apercu = e.original.apercu();
            if (apercu.isNull())
                continue;
            const auto cle = qMakePair(e.original.cle(), qMakePair(e.w, e.h));
            QImage &v = faites[cle];
            if (v.isNull()) {
                if ((aire_vignettes += qint64(e.w) * e.h) > limites_.aire_vignettes)
                    continue;
                v = apercu.scaled(e.w, e.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            e.vignette = v;
        }
        if (progression_)
            progression_({int(resultat.elements.size()), int(resultat.elements.size()), 1.0});
    }

    const Limites &limites_;
    const Progression &progression_;
    conteneur_zip::Lecture zip_;
    QHash<QString, qint64> parties_;
    QHash<QString, QByteArray> lues_;
    QHash<QString, std::shared_ptr<const source_pdf::Document>> documents_;
    QList<Description> descriptions_;
    QList<int> rang_original_;
    int parties_faites_ = 0;
};

} // namespace

MiseEnPage lire(QIODevice &entree, const Limites &limites, const Progression &progression)
{
    return Lecteur(entree, limites, progression).lire();
}

} // namespace conteneur_velinor
