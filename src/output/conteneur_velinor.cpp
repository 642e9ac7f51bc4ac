/*
 * Saves a layout as a ZIP container and reads it back: a JSON manifest as the first entry, then
 * each byte part once, named by its SHA-256. Writing groups the elements by their original's key
 * into plans, prepares the plans in parallel (file bytes, PNG or PDF page, plus a thumbnail),
 * hashes every buffer, builds the manifest and streams the parts into the archive while reporting
 * progress. Reading lets manifeste_velinor parse the container, then Lecteur decodes the
 * thumbnails in parallel, rebuilds the originals (merging ones described alike) and scales each
 * element's thumbnail within an area budget. The fichier_velinor functions wrap both, writing
 * through QSaveFile and turning every exception into a message or an ErreurLecture.
 */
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
#include "output/manifeste_velinor.h"

#include <QFile>
#include <QSaveFile>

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
    // Filled only for a page; it gives the manifest its page number, sur_a4 and cut rectangle.
    originaux::Passage passage;
    QByteArray vignette;
    // Picks the thumbnail part's extension: "png" when true, "jpg" otherwise.
    bool vignette_png = false;
};

// Throws on a null image, so a failed decoding in a preparing task stops the whole write; when
// png_rapide returns nothing, QImage::save encodes instead.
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

// Names the format from the bytes themselves: JPEG gives "jpg", TIFF gives "tif", PNG gives "png";
// no detected format, or a name that is not one to five lowercase letters or digits, gives "img",
// so part names stay simple.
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
    // The load's preview is only ever reduced, never enlarged, to fit a COTE_VIGNETTE square.
    const QImage apercu = p.original.apercu();
    if (!apercu.isNull())
        return apercu.width() > COTE_VIGNETTE || apercu.height() > COTE_VIGNETTE
            ? apercu.scaled(COTE_VIGNETTE, COTE_VIGNETTE, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : apercu;
    const QSize taille = p.original.size();
    // expandedTo keeps a very thin picture from reducing to a zero side.
    const QSize cible = taille.scaled(COTE_VIGNETTE, COTE_VIGNETTE, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The element's thumbnail is taken when it is at least half the target width and its shape
    // matches within 1.5 pixels: for a 3000×2000 original, 300×200 passes, but 300×210 is off by
    // |300/210 − 1.5| × 210 = 15 and is refused.
    const QSize vue = p.vignette_element.size();
    // A thumbnail shown stretched is not the picture's shape: not that one.
    if (!vue.isEmpty() && 2 * vue.width() >= cible.width()
        && std::abs(double(vue.width()) / vue.height() - double(taille.width()) / taille.height()) * vue.height() < 1.5)
        return vue.width() > cible.width()
            ? p.vignette_element.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : p.vignette_element;
    // Last resort: a reduced decoding at the target size, or at full size when the picture already
    // fits.
    return p.original.reduite(std::max(taille.width(), taille.height()) > COTE_VIGNETTE ? cible : taille);
}

// Runs once per plan, in parallel; it has three cases: an unprotected PDF page keeps its document,
// a kept encoding goes as it is, and anything else is encoded to PNG now.
void preparer(Plan &p)
{
    const std::optional<originaux::Passage> passage = p.original.passage();
    const std::optional<originaux::Encodage> encodage = p.original.encodage();
    // A protected document would need its password in the file: such a page
    // goes as its picture instead, and prints as such.
    if (passage && passage->sorte == originaux::Passage::Sorte::PagePdf && passage->mot_de_passe.isEmpty()) {
        p.sorte = QStringLiteral("page");
        p.passage = *passage;
        // Assigning the QByteArray shares its data, so every page of one document keeps one
        // address and Noms hashes that document once.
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
        // Only a file's bytes need a detected extension; PNG parts are always named ".png".
        if (p.sorte == QLatin1String("fichier"))
            p.extension = extension_de(p.octets);
    } else {
        p.sorte = QStringLiteral("png");
        p.octets = png_de(p.original.image_passagere());
    }
    const QImage vignette = source_vignette(p);
    // A plan must always have a thumbnail, because the manifest always names one.
    if (vignette.isNull())
        throw std::runtime_error("vignette impossible à faire");
    // A photo's thumbnail is as faithful in JPEG as the photo itself; any other
    // picture's stays exact, as the Atelier showed it.
    p.vignette_png = vignette.hasAlphaChannel() || !passage || passage->sorte != originaux::Passage::Sorte::Jpeg;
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
    // Empty buffers are skipped, so a plan with no document or no own bytes adds nothing; a buffer
    // already seen, by address and size, is not added again.
    void ajouter(const QByteArray &octets)
    {
        if (!octets.isEmpty() && !index_.contains(cle(octets))) {
            index_.insert(cle(octets), int(tampons_.size()));
            tampons_ << octets;
        }
    }

    /// The digests and the CRCs the archive needs, in one pass over each buffer, in parallel.
    void calculer()
    {
        // The results come back in the order of tampons_, so the positions stored in index_ also
        // index empreintes_.
        empreintes_ = QtConcurrent::blockingMapped(tampons_, [](const QByteArray &o) {
            return std::make_pair(QString::fromLatin1(origines::empreinte(o).toHex()),
                                  conteneur_zip::Ecriture::crc32(o));
        });
    }

    // Needs calculer to have run first; the name is the folder, the digest in hex and the
    // extension, e.g. "images/<hex>.png".
    QString nom(const QString &dossier, const QByteArray &octets, const QString &extension) const
    {
        return dossier + QLatin1Char('/') + empreintes_[index_.value(cle(octets))].first + QLatin1Char('.')
            + extension;
    }

    quint32 crc(const QByteArray &octets) const { return empreintes_[index_.value(cle(octets))].second; }

private:
    static QPair<quintptr, qsizetype> cle(const QByteArray &o) { return {quintptr(o.constData()), o.size()}; }
    QHash<QPair<quintptr, qsizetype>, int> index_;
    QList<QByteArray> tampons_;
    QList<std::pair<QString, quint32>> empreintes_;
};

// When no thumbnail was made but a size was planned for one, that size is used; these become the
// item's w and h, which reading uses to scale the element's thumbnail.
QSize taille_vignette(const ElementAEcrire &e)
{
    return e.vignette.isNull() && e.vignette_a_faire.isValid() ? e.vignette_a_faire : e.vignette.size();
}

// Written as [x, y, width, height].
JsonOrdonne recadrage_json(const QRectF &r)
{
    return JsonOrdonne::array({r.x(), r.y(), r.width(), r.height()});
}

} // namespace

// peek leaves the device's position where it was, so the JSON reader can still start from the
// beginning; this needs the manifest to be the first entry, as ecrire writes it.
bool est_conteneur(QIODevice &entree)
{
    // A local header is 30 bytes, then the first entry's name.
    const QByteArray tete = entree.peek(30 + MANIFESTE.size());
    return tete.startsWith("PK\x03\x04") && tete.mid(30) == MANIFESTE.toLatin1();
}

bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements,
            const Progression &progression, QString *raison)
{
    // Progress is counted in elements, starting at 0 of the total.
    const int total = int(elements.size());
    if (progression)
        progression({0, total, 0});
    // Each distinct original once, in order of first use.
    QList<Plan> plans;
    // For elements whose originals are A, B, A: the plans become [A, B] and rang_element becomes
    // [0, 1, 0], which is each item's "original" index.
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
    try {
        QtConcurrent::blockingMap(plans, preparer);
    } catch (const QUnhandledException &e) {
        // What a task threw, as it was thrown: a memory shortage must read as one.
        if (e.exception())
            std::rethrow_exception(e.exception());
        throw;
    }

    // Every buffer must be registered before calculer, since nom and crc read its results.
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
    // Identical content held at two different addresses hashes to the same name, so it is listed
    // and written only once; the name is returned for the manifest.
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
        // A page that was not cut has no bytes of its own and so gets no "partie".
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
        // JSON has no NaN or infinity, so a position that is not finite is written as 0.
        manifeste["items"].push_back({{"x", std::isfinite(e.x) ? e.x : 0.0},
                                      {"y", std::isfinite(e.y) ? e.y : 0.0},
                                      {"w", taille.width()},
                                      {"h", taille.height()},
                                      {"original", rang_element[i]},
                                      {"origine", JsonOrdonne::parse(json_velinor::origine_json(e.origine))}});
    }
    manifeste["originaux"] = std::move(originaux);
    manifeste["parties"] = std::move(parties);
    // Compact output, with non-ASCII characters escaped.
    const QByteArray texte = QByteArray::fromStdString(manifeste.dump(-1, ' ', true));

    conteneur_zip::Ecriture zip(sortie);
    // The manifest is compressed and goes first; each part is then added with the CRC computed in
    // calculer.
    bool ok = zip.ajouter_comprime(MANIFESTE, texte);
    qint64 ensemble = 0, ecrits = 0;
    for (const auto &partie : std::as_const(a_ecrire))
        ensemble += partie.second.size();
    for (const auto &[nom, octets] : std::as_const(a_ecrire)) {
        // Once a write fails, ok stays false and no later part is written.
        ok = ok && zip.ajouter(nom, octets, noms.crc(octets));
        ecrits += octets.size();
        if (ok && progression) {
            // Progress follows bytes: with 10 elements and 300 of 1200 bytes written, part is 0.25
            // and the count reported is 2.
            const double part = double(ecrits) / double(std::max<qint64>(ensemble, 1));
            progression({int(std::floor(part * total)), total, part});
        }
    }
    ok = ok && zip.fermer();
    // The archive's own error message, used only when the caller asked for one.
    if (!ok && raison)
        *raison = zip.erreur();
    if (ok && progression)
        progression({total, total, 1.0});
    return ok;
}

// ---------------------------------------------------------------- reading

namespace {

using manifeste_velinor::Description;

// A thumbnail read: small, by its header, before it is decoded; null when it
// does not have the original's shape (it then stands for nothing).
QImage vignette_lue(const QByteArray &octets, const QSize &taille)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QSize declaree = lecteur.size();
    // The size is read from the header alone, so an oversized thumbnail is refused before any
    // decoding.
    if (!declaree.isValid() || declaree.width() > 4 * COTE_VIGNETTE || declaree.height() > 4 * COTE_VIGNETTE)
        return {};
    QImage image = lecteur.read();
    if (image.isNull())
        return {};
    // For a 3000×2000 original, a 300×200 image fits; a 300×300 one would need to be 300×200 and
    // is refused.
    const QSize forme = taille.scaled(image.size(), Qt::KeepAspectRatio);
    if (std::abs(forme.width() - image.width()) > 1 || std::abs(forme.height() - image.height()) > 1)
        return {};
    // Opaque pictures are brought to one format, RGB32.
    if (!image.hasAlphaChannel() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

class Lecteur
{
public:
    // limites is held by reference and must outlive the Lecteur.
    Lecteur(manifeste_velinor::Contenu contenu, const Limites &limites)
        : c_(std::move(contenu)), limites_(limites)
    {
    }

    // Moves out of c_, so it can be called only once.
    MiseEnPage construire()
    {
        MiseEnPage resultat{std::move(c_.feuilles), std::move(c_.elements)};
        // The thumbnails first, small, decoded a few at a time; then each original
        // from its bytes, which originals sharing them share.
        QList<int> utilises;
        // premier holds each original's first element; utilises lists originals in order of first
        // use, so an original no element uses is never decoded.
        QList<int> premier(c_.originaux.size(), -1);
        for (int i = 0; i < c_.rang_original.size(); ++i)
            if (premier[c_.rang_original[i]] < 0) {
                premier[c_.rang_original[i]] = i;
                utilises << c_.rang_original[i];
            }
        QList<QImage> apercus(utilises.size());
        QList<int> rangs(utilises.size());
        std::iota(rangs.begin(), rangs.end(), 0);
        // Each task writes only its own slot apercus[j], so no lock is needed.
        QtConcurrent::blockingMap(rangs, [&](int j) {
            const Description &d = c_.originaux[utilises[j]];
            QImage a = vignette_lue(c_.parties.value(d.vignette), d.taille);
            // Only a copy smaller than the picture stands for it.
            if (a.width() < d.taille.width() && a.height() < d.taille.height())
                apercus[j] = std::move(a);
        });
        // Originals described alike with the same provenance are one (as a JSON-form
        // layout reads them): a grid of copies reopens as copies of one picture.
        QList<Original> faits(c_.originaux.size());
        QHash<QString, Original> semblables;
        for (int j = 0; j < utilises.size(); ++j) {
            const int k = utilises[j];
            const std::optional<Origine> &origine = resultat.elements[premier[k]].origine;
            const QString cle = signature(c_.originaux[k], origine);
            Original &meme = semblables[cle];
            // The provenance of its first element, which every element sharing it has too.
            if (meme.isNull())
                meme = original(c_.originaux[k], apercus[j]).avec_origine(origine);
            faits[k] = meme;
        }
        // Each element's thumbnail from its original's reduced copy, within the budget.
        qint64 aire_vignettes = 0;
        // Elements with the same original and the same size share one scaled thumbnail.
        QHash<QPair<qint64, QPair<int, int>>, QImage> faites;
        for (int i = 0; i < resultat.elements.size(); ++i) {
            ElementLu &e = resultat.elements[i];
            e.original = faits[c_.rang_original[i]];
            const QImage apercu = e.original.apercu();
            if (apercu.isNull())
                continue;
            const auto cle = qMakePair(e.original.cle(), qMakePair(e.w, e.h));
            auto it = faites.find(cle);
            if (it == faites.end()) {
                // The area grows even when a thumbnail is skipped: with a budget of 1,000,000 and
                // 600×600 thumbnails, two fit (720,000), the third reaches 1,080,000 and is
                // skipped, and every new one after it is skipped too.
                if ((aire_vignettes += qint64(e.w) * e.h) > limites_.aire_vignettes)
                    continue;
                it = faites.insert(cle, apercu.scaled(e.w, e.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
            e.vignette = *it;
        }
        return resultat;
    }

private:
    // The fields are joined with a NUL character, so neighbouring fields cannot run together into
    // the same key.
    static QString signature(const Description &d, const std::optional<Origine> &o)
    {
        return QStringList{d.sorte, d.partie, d.document, QString::number(d.page), QString::number(d.sur_a4),
                           QString::number(d.recadrage.x()), QString::number(d.recadrage.y()),
                           QString::number(d.recadrage.width()), QString::number(d.recadrage.height()),
                           QString::number(d.taille.width()), QString::number(d.taille.height()),
                           o ? o->chemin : QString(), o ? QString::number(o->page) : QString(),
                           o ? QString::number(o->pages) : QString()}
            .join(QChar(0));
    }

    // Each PDF part is wrapped once and shared by every page read from it.
    std::shared_ptr<const source_pdf::Document> document(const QString &nom)
    {
        auto &d = documents_[nom];
        if (!d)
            d = std::make_shared<const source_pdf::Document>(source_pdf::Document{c_.parties.value(nom), {}});
        return d;
    }

    // Three cases: a file's bytes are read again, a PNG part (a cut page's included) is kept as
    // pixels, and an uncut page is rendered from its document.
    Original original(const Description &d, QImage apercu)
    {
        const QString ou = QStringLiteral("« %1 »").arg(d.partie.isEmpty() ? d.document : d.partie);
        Original o;
        if (d.sorte == QLatin1String("fichier")) {
            o = aiguillage::relire_octets(c_.parties.value(d.partie), std::move(apercu));
        } else if (!d.partie.isEmpty()) {
            const QByteArray png = c_.parties.value(d.partie);
            // Checks the PNG's declared size against the manifest before trusting it.
            if (png_rapide::taille(png) != d.taille)
                illisible(QStringLiteral("%1 : image illisible ou d'une autre taille").arg(ou));
            // A small picture is its own copy, as at load: decoded now, at little cost.
            if (apercu.isNull() && std::max(d.taille.width(), d.taille.height()) <= pixels_gardes::COTE_PIXELS) {
                apercu = QImage::fromData(png, "PNG");
                if (apercu.size() != d.taille)
                    illisible(QStringLiteral("%1 : image illisible").arg(ou));
            }
            std::optional<originaux::Passage> passage;
            // A cut page keeps its document as well, so it can still be printed from the PDF.
            if (d.sorte == QLatin1String("page"))
                passage = originaux::Passage{originaux::Passage::Sorte::PagePdf, document(d.document)->octets, d.page,
                                             {}, d.recadrage, d.sur_a4};
            o = pixels_gardes::png(png, std::move(apercu), std::move(passage));
        } else {
            o = source_pdf::page(document(d.document), d.page, d.taille, d.sur_a4, std::move(apercu));
        }
        // Whatever the case, the result must have exactly the size the manifest gives.
        if (o.isNull() || o.size() != d.taille)
            illisible(QStringLiteral("%1 : image illisible ou d'une autre taille").arg(ou));
        return o;
    }

    manifeste_velinor::Contenu c_;
    const Limites &limites_;
    QHash<QString, std::shared_ptr<const source_pdf::Document>> documents_;
};

} // namespace

// Reading the manifest and the parts fills up to 95% of the progress; the rest comes when
// construire returns.
MiseEnPage lire(QIODevice &entree, const Limites &limites, const Progression &progression)
{
    MiseEnPage resultat =
        Lecteur(manifeste_velinor::lire(entree, limites,
                                        [&](int faites, int parties) {
                                            if (progression)
                                                progression({0, 0, 0.95 * faites / std::max(1, parties)});
                                        }),
                limites)
            .construire();
    if (progression)
        progression({int(resultat.elements.size()), int(resultat.elements.size()), 1.0});
    return resultat;
}

} // namespace conteneur_velinor

namespace fichier_velinor {

// QSaveFile writes beside the target and replaces it only on commit, so a failed save leaves any
// earlier file in place.
bool enregistrer(const QString &chemin, const QList<Feuille> &feuilles,
                 const QList<ElementAEcrire> &elements, QString *erreur, const Progression &progression)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly)) {
        if (erreur)
            *erreur = QStringLiteral("Impossible d'écrire « %1 » :\n%2").arg(chemin, fichier.errorString());
        return false;
    }
    // Any exception thrown while writing becomes a reason instead of leaving this function.
    QString raison;
    bool ecrit = false;
    try {
        ecrit = conteneur_velinor::ecrire(fichier, feuilles, elements, progression, &raison);
    } catch (const std::bad_alloc &) {
        raison = QStringLiteral("la mémoire manque");
    } catch (const std::exception &e) {
        raison = QString::fromLocal8Bit(e.what());
    } catch (...) {
        raison = QStringLiteral("erreur inattendue");
    }
    // The commit is attempted only when the content was written; the message prefers the writer's
    // reason to the file's own error.
    if (!ecrit || !fichier.commit()) {
        if (erreur)
            *erreur = message_d_echec(chemin, raison.isEmpty() ? fichier.errorString() : raison);
        fichier.cancelWriting();
        return false;
    }
    return true;
}

MiseEnPage lire(QIODevice &entree, const Limites &limites, const Progression &progression)
{
    // Whatever goes wrong inside, the caller gets a message and never a crash.
    try {
        // A stream that is not a container is read as a JSON-form layout.
        if (!conteneur_velinor::est_conteneur(entree))
            return lire_json(entree, limites, progression);
        return conteneur_velinor::lire(entree, limites, progression);
    } catch (const ErreurLecture &) {
        throw;
    } catch (const std::bad_alloc &) {
        // Read errors pass through unchanged; a memory shortage gets its own message, even when a
        // parallel task raised it.
        throw ErreurLecture(QStringLiteral("La mémoire manque pour ouvrir cette mise en page."));
    } catch (const QUnhandledException &e) {
        if (e.exception())
            try {
                std::rethrow_exception(e.exception());
            } catch (const ErreurLecture &) {
                throw;
            } catch (const std::bad_alloc &) {
                throw ErreurLecture(QStringLiteral("La mémoire manque pour ouvrir cette mise en page."));
            } catch (...) {
            }
        // Any other exception from a task ends with this generic message.
        json_velinor::illisible(QStringLiteral("erreur inattendue"));
    } catch (const std::exception &e) {
        json_velinor::illisible(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        json_velinor::illisible(QStringLiteral("erreur inattendue"));
    }
}

MiseEnPage lire(const QString &chemin, const Limites &limites, const Progression &progression)
{
    // The file is opened for reading, then read through the device overload.
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    return lire(fichier, limites, progression);
}

} // namespace fichier_velinor
