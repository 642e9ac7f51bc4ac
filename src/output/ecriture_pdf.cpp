#include "ecriture_pdf.h"

#include "originaux/budget_pixels.h"
#include "originaux/couleur.h"
#include "originaux/deflate_rapide.h"
#include "output/entete_jpeg.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QBuffer>
#include <QTransform>
#include <QImageWriter>
#include <QSaveFile>

#include <QPainter>


#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#ifdef _WIN32
#include <io.h>
#define velinor_dup _dup
#define velinor_fdopen _fdopen
#else
#include <unistd.h>
#define velinor_dup dup
#define velinor_fdopen fdopen
#endif

namespace ecriture_pdf {
namespace {

// Photographs that were not JPEG files go in as JPEG at the quality the printer route used.
constexpr int QUALITE_JPEG = 94;

std::string nombre(double v)
{
    if (std::abs(v) < 5e-7)
        return "0";
    std::string s = QString::number(v, 'f', 6).toStdString();
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// An affine matrix of PDF: x' = a x + c y + e, y' = b x + d y + f.
struct Matrice {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    std::string cm() const
    {
        return nombre(a) + " " + nombre(b) + " " + nombre(c) + " " + nombre(d) + " " + nombre(e) + " " + nombre(f)
            + " cm\n";
    }
};

// Where a point of the element's unit square (u right, v down) lands on a page of height h.
QPointF sur_la_page(const QRectF &place, double h, double u, double v)
{
    return QPointF(place.left() + u * place.width(), h - (place.top() + v * place.height()));
}

// The image's unit square (p right, q up, first row at the top) onto the element,
// with the EXIF orientation turning the stored pixels upright.
Matrice matrice_image(const QRectF &place, double h, int orientation)
{
    auto affiche = [orientation](double p, double q) {
        const double a = p, b = 1 - q;  // stored pixel position, y down
        switch (orientation) {
        case 2: return QPointF(1 - a, b);
        case 3: return QPointF(1 - a, 1 - b);
        case 4: return QPointF(a, 1 - b);
        case 5: return QPointF(b, a);
        case 6: return QPointF(1 - b, a);
        case 7: return QPointF(1 - b, 1 - a);
        case 8: return QPointF(b, 1 - a);
        default: return QPointF(a, b);
        }
    };
    auto point = [&](double p, double q) {
        const QPointF uv = affiche(p, q);
        return sur_la_page(place, h, uv.x(), uv.y());
    };
    const QPointF o = point(0, 0), x = point(1, 0), y = point(0, 1);
    return {x.x() - o.x(), x.y() - o.y(), y.x() - o.x(), y.y() - o.y(), o.x(), o.y()};
}

std::string rectangle(const QRectF &r, double h)
{
    return nombre(r.left()) + " " + nombre(h - r.bottom()) + " " + nombre(r.width()) + " " + nombre(r.height())
        + " re";
}

// The image as the screen shows it: what is transparent lies on white paper.
QImage sur_blanc(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage blanc(image.size(), QImage::Format_RGB32);
    blanc.fill(Qt::white);
    QPainter(&blanc).drawImage(0, 0, image);
    return blanc;
}

// From a source page's own space onto `cible` (the page as shown, y down, on a
// page of height h): `boite` is the part shown, turned by `quarts` quarter turns clockwise.
Matrice matrice_page(const QRectF &boite, int quarts, const QRectF &cible, double h)
{
    const double l = boite.width(), ht = boite.height();
    QTransform tour;
    switch (quarts) {
    case 1: tour = QTransform(0, -1, 1, 0, 0, l); break;
    case 2: tour = QTransform(-1, 0, 0, -1, l, ht); break;
    case 3: tour = QTransform(0, 1, -1, 0, ht, 0); break;
    default: break;
    }
    const double large = quarts % 2 ? ht : l, haut = quarts % 2 ? l : ht;
    const QTransform t = QTransform::fromTranslate(-boite.left(), -boite.top()) * tour
        * QTransform::fromScale(cible.width() / large, cible.height() / haut)
        * QTransform::fromTranslate(cible.left(), h - cible.bottom());
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

// Feeds bytes kept in memory since loading to the PDF as it is written: no
// copy of them is made, and no file is read again.
class OctetsGardes : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit OctetsGardes(QByteArray octets) : octets_(std::move(octets)) {}
    void provideStreamData(QPDFObjGen const &, Pipeline *sortie) override
    {
        sortie->write(reinterpret_cast<const unsigned char *>(octets_.constData()), size_t(octets_.size()));
        sortie->finish();
    }

private:
    const QByteArray octets_;
};

// The identity of kept bytes: every original made from one reading shares them.
quintptr identite(const QByteArray &octets)
{
    return quintptr(octets.constData());
}

// Optional content that a viewer hides by default: once passed into another
// PDF, which has no such settings, it would show. Membership expressions and
// automatic states count too, as they may hide with every group on.
bool calques_caches(QPDF &document)
{
    QPDFObjectHandle oc = document.getRoot().getKey("/OCProperties");
    if (!oc.isDictionary())
        return false;
    QPDFObjectHandle d = oc.getKey("/D");
    if (d.isDictionary()) {
        QPDFObjectHandle base = d.getKey("/BaseState");
        if (base.isName() && base.getName() != "/ON")
            return true;
        for (const char *cle : {"/OFF", "/AS"})
            if (d.getKey(cle).isArray() && d.getKey(cle).getArrayNItems() > 0)
                return true;
    }
    for (QPDFObjectHandle objet : document.getAllObjects())
        if (objet.isDictionary() && objet.getKey("/Type").isNameAndEquals("/OCMD"))
            return true;
    return false;
}

QRectF rectangle_pdf(QPDFObjectHandle boite)
{
    if (!boite.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = boite.getArrayAsRectangle();
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

// The part of a page QtPdf renders: the CropBox within the MediaBox.
QRectF boite_rendue(QPDFPageObjectHelper page)
{
    QRectF media = rectangle_pdf(page.getAttribute("/MediaBox", false));
    if (media.isEmpty())
        media = QRectF(0, 0, 612, 792);
    const QRectF crop = rectangle_pdf(page.getAttribute("/CropBox", false));
    if (crop.isEmpty())
        return media;
    const QRectF commune = crop.intersected(media);
    return commune.isEmpty() ? media : commune;
}

// Quarter turns clockwise, counted as QtPdf counts them.
int quarts_de_tour(QPDFPageObjectHelper page)
{
    QPDFObjectHandle r = page.getAttribute("/Rotate", false);
    const int q = r.isNumber() ? int(qint64(r.getNumericValue()) / 90 % 4) : 0;
    return q < 0 ? q + 4 : q;
}

class Ecrivain
{
public:
    Ecrivain() { pdf_.emptyPDF(); }

    void ajouter_page(const Page &page, Bilan &bilan)
    {
        const double h = page.taille.height();
        const QRectF feuille(QPointF(0, 0), page.taille);
        // The sheet itself is white paper, as on the printer route.
        const std::string feuille_entiere = "0 0 " + nombre(page.taille.width()) + " " + nombre(h) + " re";
        std::string contenu = "q\n1 g\n" + feuille_entiere + " f\n" + feuille_entiere + " W n\n";
        QPDFObjectHandle objets = QPDFObjectHandle::newDictionary();
        for (const Element &e : page.elements) {
            if (!e.place.isValid() || !e.place.intersects(feuille))
                continue;
            contenu += "q\n" + dessin(e, h, objets, bilan) + "Q\n";
        }
        contenu += "Q\n";
        QPDFObjectHandle ressources = QPDFObjectHandle::newDictionary();
        ressources.replaceKey("/XObject", objets);
        QPDFObjectHandle dico = QPDFObjectHandle::newDictionary();
        dico.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dico.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                         QPDFObjectHandle::Rectangle(0, 0, page.taille.width(), h)));
        dico.replaceKey("/Resources", ressources);
        dico.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, contenu));
        QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(pdf_.makeIndirectObject(dico)), false);
    }

    void ecrire(FILE *fichier)
    {
        QPDFWriter w(pdf_, "velinor.pdf", fichier, false);
        w.setObjectStreamMode(qpdf_o_generate);
        w.write();
    }

private:
    // The operators that draw one element, its objects named in `objets`.
    std::string dessin(const Element &e, double h, QPDFObjectHandle &objets, Bilan &bilan)
    {
        if (const std::optional<originaux::Passage> passage = e.original.passage()) {
            if (passage->sorte == originaux::Passage::Sorte::Jpeg) {
                if (auto jpeg = jpeg_intact(e, passage->octets)) {
                    ++bilan.jpeg_intacts;
                    return placer(objets, jpeg->first, matrice_image(e.place, h, jpeg->second));
                }
            } else if (auto forme = page_pdf(*passage)) {
                ++bilan.pages_pdf;
                return dessin_page(e, h, objets, *forme, passage->recadrage);
            }
        }
        ++bilan.images;
        return placer(objets, image(e), matrice_image(e.place, h, 1));
    }

    std::string placer(QPDFObjectHandle &objets, const std::pair<std::string, QPDFObjectHandle> &objet,
                       const Matrice &m)
    {
        objets.replaceKey(objet.first, objet.second);
        return m.cm() + objet.first + " Do\n";
    }

    // A photo's own bytes, kept since loading, when the element shows exactly that photo.
    std::optional<std::pair<std::pair<std::string, QPDFObjectHandle>, int>> jpeg_intact(const Element &e,
                                                                                         const QByteArray &octets)
    {
        const quintptr cle = identite(octets);
        if (auto it = jpegs_.find(cle); it != jpegs_.end())
            return it->second.taille == e.original.size() ? std::optional(std::pair(it->second.objet,
                                                                                    it->second.orientation))
                                                          : std::nullopt;
        const auto entete = entete_jpeg::lire_octets(octets);
        if (!entete || entete->taille_affichee() != e.original.size() || !budget_pixels::accepte(e.original.size()))
            return std::nullopt;
        QPDFObjectHandle flux = QPDFObjectHandle::newStream(&pdf_);
        QPDFObjectHandle dico = flux.getDict();
        dico.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dico.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dico.replaceKey("/Width", QPDFObjectHandle::newInteger(entete->largeur));
        dico.replaceKey("/Height", QPDFObjectHandle::newInteger(entete->hauteur));
        dico.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dico.replaceKey("/ColorSpace", espace_jpeg(octets, entete->composantes));
        if (entete->composantes == 4 && entete->adobe)
            dico.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
        flux.replaceStreamData(std::make_shared<OctetsGardes>(octets), QPDFObjectHandle::newName("/DCTDecode"),
                               QPDFObjectHandle::newNull());
        // Written as they are: a trial at filtering would go through them a second time.
        flux.setFilterOnWrite(false);
        const std::pair objet(nom("Im"), flux);
        jpegs_[cle] = {octets, objet, e.original.size(), entete->orientation};
        return std::pair(objet, entete->orientation);
    }

    // The colour space of a JPEG kept as it is: its own profile beside its
    // bytes (CMYK without one: the standard CMYK profile, as its pixels are
    // converted); a device space for a JPEG in sRGB or without a profile.
    QPDFObjectHandle espace_jpeg(const QByteArray &octets, int composantes)
    {
        const char *appareil = composantes == 1 ? "/DeviceGray" : composantes == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        const colorimetrie::Profil profil = colorimetrie::profil_jpeg(octets);
        if (profil.srgb() || profil.canaux() != composantes)
            return QPDFObjectHandle::newName(appareil);
        const QByteArray cle = profil.empreinte();
        auto it = profils_.find(cle);
        if (it == profils_.end()) {
            const QByteArray icc = profil.icc();
            QPDFObjectHandle flux = QPDFObjectHandle::newStream(&pdf_, icc.toStdString());
            flux.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(composantes));
            flux.getDict().replaceKey("/Alternate", QPDFObjectHandle::newName(appareil));
            QPDFObjectHandle espace = QPDFObjectHandle::newArray();
            espace.appendItem(QPDFObjectHandle::newName("/ICCBased"));
            espace.appendItem(flux);
            it = profils_.emplace(cle, pdf_.makeIndirectObject(espace)).first;
        }
        return it->second;
    }

    struct Forme {
        QPDFObjectHandle objet;
        std::string nom;
        QRectF boite;    // the part of the page shown, in the page's own space
        int quarts = 0;  // quarter turns clockwise
    };

    // The page as a form, from the document's bytes kept since loading: text and
    // drawings stay what they are.
    std::optional<Forme> page_pdf(const originaux::Passage &passage)
    {
        const std::pair cle(identite(passage.octets), passage.page);
        if (auto it = formes_.find(cle); it != formes_.end())
            return it->second;
        try {
            QPDF *source = document(passage);
            if (!source)
                return std::nullopt;
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*source).getAllPages();
            if (passage.page < 0 || size_t(passage.page) >= pages.size())
                return std::nullopt;
            QPDFPageObjectHelper page = pages[size_t(passage.page)];
            Forme f{{}, nom("Pg"), boite_rendue(page), quarts_de_tour(page)};
            // The form shows exactly what QtPdf rendered, whatever other box the page declares.
            QPDFObjectHandle forme = page.getFormXObjectForPage(false);
            forme.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                                    f.boite.left(), f.boite.top(), f.boite.right(), f.boite.bottom())));
            forme.getDict().removeKey("/Matrix");
            f.objet = pdf_.copyForeignObject(forme);
            formes_[cle] = f;
            return f;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    std::string dessin_page(const Element &e, double h, QPDFObjectHandle &objets, const Forme &f,
                            const QRectF &recadrage)
    {
        // The element shows the part of the page that the crop kept: the whole page
        // is placed larger, and the element's rectangle clips it.
        const QRectF part = recadrage.isEmpty() ? QRectF(0, 0, 1, 1) : recadrage;
        const double l = e.place.width() / part.width(), ht = e.place.height() / part.height();
        const QRectF entiere(e.place.left() - part.left() * l, e.place.top() - part.top() * ht, l, ht);
        // A page is opaque paper, as on screen: nothing below shows through it.
        const std::string zone = rectangle(e.place, h);
        return zone + " W n\n1 g\n" + zone + " f\n"
            + placer(objets, {f.nom, f.objet}, matrice_page(f.boite, f.quarts, entiere, h));
    }

    // The element's own image, once per distinct original.
    std::pair<std::string, QPDFObjectHandle> image(const Element &e)
    {
        const qint64 cle = e.original.cle();
        if (auto it = images_.find(cle); it != images_.end())
            return it->second;
        // Written once and let go: a long document never fills the cache with its pages.
        QImage source = e.original.image_passagere();
        if (source.isNull())
            throw std::runtime_error("image illisible");
        source = sur_blanc(source);
        const bool photo = e.origine && est_photo(*e.origine);
        const auto objet = std::pair(nom("Im"), photo ? flux_jpeg(source) : flux_brut(source));
        images_[cle] = objet;
        return objet;
    }

    QPDFObjectHandle flux_image(int largeur, int hauteur, const char *espace)
    {
        QPDFObjectHandle flux = QPDFObjectHandle::newStream(&pdf_);
        QPDFObjectHandle dico = flux.getDict();
        dico.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dico.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dico.replaceKey("/Width", QPDFObjectHandle::newInteger(largeur));
        dico.replaceKey("/Height", QPDFObjectHandle::newInteger(hauteur));
        dico.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dico.replaceKey("/ColorSpace", QPDFObjectHandle::newName(espace));
        return flux;
    }

    QPDFObjectHandle flux_jpeg(const QImage &source)
    {
        const bool gris = source.format() == QImage::Format_Grayscale8;
        QByteArray octets;
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QImageWriter redacteur(&tampon, "jpeg");
        redacteur.setQuality(QUALITE_JPEG);
        if (!redacteur.write(gris ? source : source.convertToFormat(QImage::Format_RGB888)))
            throw std::runtime_error("encodage JPEG impossible");
        QPDFObjectHandle flux = flux_image(source.width(), source.height(), gris ? "/DeviceGray" : "/DeviceRGB");
        flux.replaceStreamData(octets.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                               QPDFObjectHandle::newNull());
        flux.setFilterOnWrite(false);
        return flux;
    }

    // Pictures that do not pass through are the originals' pixels, already in
    // sRGB: /DeviceRGB says so to every reader (which takes it as sRGB), and a
    // page of many pictures carries no profile for them.

    // Lossless, compressed with Flate.
    QPDFObjectHandle flux_brut(const QImage &source)
    {
        const bool gris = source.format() == QImage::Format_Grayscale8;
        const QImage image = gris ? source : source.convertToFormat(QImage::Format_RGB888);
        const qsizetype ligne = qsizetype(image.width()) * (gris ? 1 : 3);
        std::string brut;
        brut.resize(size_t(ligne * image.height()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(brut.data() + y * ligne, image.constScanLine(y), size_t(ligne));
        // Compressed now, not when the file is written: a long document's pages
        // wait for the writer as a few kilobytes each, not as their pixels.
        std::string octets;
        octets.resize(deflate_rapide::borne(brut.size()));
        octets.resize(deflate_rapide::zlib(reinterpret_cast<const std::uint8_t *>(brut.data()), brut.size(),
                                           reinterpret_cast<std::uint8_t *>(octets.data())));
        QPDFObjectHandle flux = flux_image(image.width(), image.height(), gris ? "/DeviceGray" : "/DeviceRGB");
        flux.replaceStreamData(octets, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        return flux;
    }

    // The document from the bytes kept since loading, opened once for all its pages;
    // no file name reaches the library (whose idea of a name's encoding is its own).
    // Null when it holds optional content hidden by default: its pages go as images.
    QPDF *document(const originaux::Passage &passage)
    {
        const quintptr cle = identite(passage.octets);
        auto it = documents_.find(cle);
        if (it == documents_.end()) {
            Document d{passage.octets, std::make_unique<QPDF>()};
            d.pdf->setSuppressWarnings(true);
            try {
                d.pdf->processMemoryFile("document", d.octets.constData(), size_t(d.octets.size()),
                                         passage.mot_de_passe.isEmpty()
                                             ? nullptr
                                             : passage.mot_de_passe.toUtf8().constData());
                if (calques_caches(*d.pdf))
                    d.pdf.reset();
            } catch (const std::exception &) {
                d.pdf.reset();
            }
            it = documents_.emplace(cle, std::move(d)).first;
        }
        return it->second.pdf.get();
    }

    std::string nom(const char *prefixe) { return "/" + std::string(prefixe) + std::to_string(++compteur_); }

    // Sources stay open, and their bytes held, until the file is written: their
    // objects are copied then. Keyed by their kept bytes, which each entry holds.
    struct Document {
        QByteArray octets;
        std::unique_ptr<QPDF> pdf;
    };
    struct Jpeg {
        QByteArray octets;
        std::pair<std::string, QPDFObjectHandle> objet;
        QSize taille;
        int orientation = 1;
    };
    std::map<quintptr, Document> documents_;
    QPDF pdf_;
    std::map<quintptr, Jpeg> jpegs_;
    /// One colour space per distinct profile, shared by every JPEG in it.
    std::map<QByteArray, QPDFObjectHandle> profils_;
    std::map<std::pair<quintptr, int>, Forme> formes_;
    std::map<qint64, std::pair<std::string, QPDFObjectHandle>> images_;
    int compteur_ = 0;
};

} // namespace

bool est_photo(const Origine &origine)
{
    static const QStringList SANS_PERTE = {".png", ".gif", ".bmp", ".ico", ".tga", ".ppm", ".pgm", ".pbm",
                                           ".xbm", ".xpm", ".svg", ".xcf", ".psd", ".tif", ".tiff"};
    return origine.est_image && !SANS_PERTE.contains(origines::extension(origine.chemin));
}

bool ecrire(const QString &chemin, const QList<Page> &pages, QString *erreur, Bilan *bilan,
            const Progression &progression)
{
    Bilan compte;
    QSaveFile sortie(chemin);
    if (!sortie.open(QIODevice::WriteOnly)) {
        *erreur = sortie.errorString();
        return false;
    }
    try {
        Ecrivain ecrivain;
        for (int i = 0; i < pages.size(); ++i) {
            ecrivain.ajouter_page(pages[i], compte);
            if (progression)
                progression(i + 1, int(pages.size()));
        }
        const int fd = velinor_dup(sortie.handle());
        FILE *fichier = fd < 0 ? nullptr : velinor_fdopen(fd, "wb");
        if (!fichier)
            throw std::runtime_error("fichier temporaire inaccessible");
        try {
            ecrivain.ecrire(fichier);
        } catch (...) {
            std::fclose(fichier);
            throw;
        }
        // The library ignores errors of the final flush: a full disk shows up only here.
        const bool ecrit = std::fflush(fichier) == 0 && !std::ferror(fichier);
        if (std::fclose(fichier) != 0 || !ecrit)
            throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception &e) {
        sortie.cancelWriting();
        *erreur = QString::fromStdString(e.what());
        return false;
    }
    if (!sortie.commit()) {
        *erreur = sortie.errorString();
        return false;
    }
    if (bilan)
        *bilan = compte;
    return true;
}

} // namespace ecriture_pdf
