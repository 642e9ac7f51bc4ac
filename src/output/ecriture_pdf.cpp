#include "ecriture_pdf.h"

#include "output/entete_jpeg.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPdfDocument>
#include <QSaveFile>

#include <QPainter>

#include <qpdf/QPDFMatrix.hh>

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
// A source read back from a layout file passes when its small copy matches the saved original.
constexpr int COTE_COMPARAISON = 48;
constexpr double ECART_MAX = 6.0;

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

QImage petite(const QImage &image)
{
    return image.scaled(COTE_COMPARAISON, COTE_COMPARAISON, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

bool semblables(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return false;
    const QImage x = petite(a), y = petite(b);
    double somme = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar *p = x.constScanLine(r), *q = y.constScanLine(r);
        for (int i = 0; i < x.width() * 3; ++i)
            somme += std::abs(int(p[i]) - int(q[i]));
    }
    return somme / (x.width() * x.height() * 3) <= ECART_MAX;
}

// Feeds a file's bytes to the PDF when it is written, so that no photo is held in memory.
class OctetsDuFichier : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit OctetsDuFichier(QString chemin) : chemin_(std::move(chemin)) {}
    void provideStreamData(QPDFObjGen const &, Pipeline *sortie) override
    {
        QFile f(chemin_);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("lecture impossible : " + chemin_.toStdString());
        QByteArray bloc;
        while (!(bloc = f.read(1 << 20)).isEmpty())
            sortie->write(reinterpret_cast<const unsigned char *>(bloc.constData()), size_t(bloc.size()));
        sortie->finish();
    }

private:
    QString chemin_;
};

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
        if (e.origine && source_lisible(e)) {
            if (auto jpeg = jpeg_intact(e)) {
                ++bilan.jpeg_intacts;
                return placer(objets, jpeg->first, matrice_image(e.place, h, jpeg->second));
            }
            if (auto forme = page_pdf(e)) {
                ++bilan.pages_pdf;
                return dessin_page(e, h, objets, *forme);
            }
        }
        ++bilan.images;
        return placer(objets, image(e), matrice_image(e.place, h, 1));
    }

    static bool source_lisible(const Element &e)
    {
        return e.verifier_contenu ? QFile::exists(e.origine->chemin) : origines::fichier_inchange(*e.origine);
    }

    std::string placer(QPDFObjectHandle &objets, const std::pair<std::string, QPDFObjectHandle> &objet,
                       const Matrice &m)
    {
        objets.replaceKey(objet.first, objet.second);
        return m.cm() + objet.first + " Do\n";
    }

    // The JPEG file's own bytes, when the element shows exactly that file.
    std::optional<std::pair<std::pair<std::string, QPDFObjectHandle>, int>> jpeg_intact(const Element &e)
    {
        const Origine &o = *e.origine;
        if (!o.est_image || o.pages != 1)
            return std::nullopt;
        const QString cle = QStringLiteral("jpeg:") + o.chemin;
        if (auto it = jpegs_.find(cle); it != jpegs_.end())
            return it->second.second == e.pixels ? std::optional(std::pair(it->second.first, orientations_[cle]))
                                                 : std::nullopt;
        const auto entete = entete_jpeg::lire(o.chemin);
        if (!entete || entete->taille_affichee() != e.pixels)
            return std::nullopt;
        if (e.verifier_contenu) {
            QImageReader lecteur(o.chemin);
            lecteur.setAutoTransform(true);
            lecteur.setScaledSize(e.pixels.scaled(COTE_COMPARAISON * 4, COTE_COMPARAISON * 4, Qt::KeepAspectRatio));
            if (!semblables(lecteur.read(), e.original.toImage()))
                return std::nullopt;
        }
        QPDFObjectHandle flux = QPDFObjectHandle::newStream(&pdf_);
        QPDFObjectHandle dico = flux.getDict();
        dico.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dico.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dico.replaceKey("/Width", QPDFObjectHandle::newInteger(entete->largeur));
        dico.replaceKey("/Height", QPDFObjectHandle::newInteger(entete->hauteur));
        dico.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        const char *espace = entete->composantes == 1 ? "/DeviceGray"
            : entete->composantes == 3                ? "/DeviceRGB"
                                                      : "/DeviceCMYK";
        dico.replaceKey("/ColorSpace", QPDFObjectHandle::newName(espace));
        if (entete->composantes == 4 && entete->adobe)
            dico.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
        flux.replaceStreamData(std::make_shared<OctetsDuFichier>(o.chemin),
                               QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        // Written as they are: a trial at filtering would read the whole file a second time.
        flux.setFilterOnWrite(false);
        const std::pair objet(nom("Im"), flux);
        jpegs_[cle] = {objet, e.pixels};
        orientations_[cle] = entete->orientation;
        return std::pair(objet, entete->orientation);
    }

    struct Forme {
        QPDFObjectHandle objet;
        std::string nom;
        QRectF boite;  // the form's box once its matrix is applied, PDF space
    };

    // The page of an unchanged PDF as a form: text and drawings stay what they are.
    std::optional<Forme> page_pdf(const Element &e)
    {
        const Origine &o = *e.origine;
        if (o.est_image || origines::extension(o.chemin) != QLatin1String(".pdf"))
            return std::nullopt;
        const QString cle = QStringLiteral("%1#%2").arg(o.chemin).arg(o.page);
        if (auto it = formes_.find(cle); it != formes_.end())
            return it->second;
        try {
            QPDF &source = document(o.chemin);
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
            // Ranks count the pages that rendered: only a document whose every page came
            // through says which page this is.
            if (int(pages.size()) != o.pages || o.page < 1 || o.page > o.pages)
                return std::nullopt;
            QPDFObjectHandle forme = pages[size_t(o.page - 1)].getFormXObjectForPage();
            if (e.verifier_contenu && !page_conforme(o, e))
                return std::nullopt;
            QPDFObjectHandle copie = pdf_.copyForeignObject(forme);
            const Forme f{copie, nom("Pg"), boite_transformee(copie)};
            if (f.boite.isEmpty())
                return std::nullopt;
            formes_[cle] = f;
            return f;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    // A layout file carries no stamp: the page rendered small must look like the saved original.
    static bool page_conforme(const Origine &o, const Element &e)
    {
        if (!o.recadrage.isEmpty())
            return false;
        QPdfDocument document;
        if (document.load(o.chemin) != QPdfDocument::Error::None)
            return false;
        const QImage rendu = document.render(o.page - 1, QSize(COTE_COMPARAISON * 4, COTE_COMPARAISON * 4));
        QImage blanc(rendu.size(), QImage::Format_RGB32);
        blanc.fill(Qt::white);
        {
            QPainter p(&blanc);
            p.drawImage(0, 0, rendu);
        }
        return semblables(blanc, e.original.toImage());
    }

    static QRectF boite_transformee(QPDFObjectHandle forme)
    {
        QPDFObjectHandle dico = forme.getDict();
        const QPDFObjectHandle::Rectangle b = dico.getKey("/BBox").getArrayAsRectangle();
        QPDFMatrix m;
        if (dico.getKey("/Matrix").isArray())
            m = QPDFMatrix(dico.getKey("/Matrix").getArrayAsMatrix());
        const QPDFObjectHandle::Rectangle t = m.transformRectangle(b);
        return QRectF(QPointF(t.llx, t.lly), QPointF(t.urx, t.ury)).normalized();
    }

    std::string dessin_page(const Element &e, double h, QPDFObjectHandle &objets, const Forme &f)
    {
        // The element shows the part of the page that the crop kept: the whole page
        // is placed larger, and the element's rectangle clips it.
        const QRectF part = e.origine->recadrage.isEmpty() ? QRectF(0, 0, 1, 1) : e.origine->recadrage;
        const double l = e.place.width() / part.width(), ht = e.place.height() / part.height();
        const QRectF entiere(e.place.left() - part.left() * l, e.place.top() - part.top() * ht, l, ht);
        Matrice m;
        m.a = entiere.width() / f.boite.width();
        m.d = entiere.height() / f.boite.height();
        m.e = entiere.left() - m.a * f.boite.left();
        m.f = (h - entiere.bottom()) - m.d * f.boite.top();
        std::string clip = rectangle(e.place, h) + " W n\n";
        return clip + placer(objets, {f.nom, f.objet}, m);
    }

    // The element's own image, once per distinct original.
    std::pair<std::string, QPDFObjectHandle> image(const Element &e)
    {
        const QString cle = e.original.isNull() ? QStringLiteral("fichier:") + e.origine.value_or(Origine{}).chemin
                                                : QStringLiteral("pixmap:%1").arg(e.original.cacheKey());
        if (auto it = images_.find(cle); it != images_.end())
            return it->second;
        QImage source = e.original.toImage();
        if (source.isNull() && e.origine) {
            QImageReader lecteur(e.origine->chemin);
            lecteur.setAutoTransform(true);
            source = lecteur.read();
        }
        if (source.isNull())
            throw std::runtime_error("image illisible");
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

    // Lossless: the writer compresses it with Flate.
    QPDFObjectHandle flux_brut(const QImage &source)
    {
        const bool gris = source.format() == QImage::Format_Grayscale8;
        const QImage image = gris ? source : source.convertToFormat(QImage::Format_RGB888);
        const qsizetype ligne = qsizetype(image.width()) * (gris ? 1 : 3);
        std::string octets;
        octets.resize(size_t(ligne * image.height()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(octets.data() + y * ligne, image.constScanLine(y), size_t(ligne));
        QPDFObjectHandle flux = flux_image(image.width(), image.height(), gris ? "/DeviceGray" : "/DeviceRGB");
        flux.replaceStreamData(octets, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        return flux;
    }

    QPDF &document(const QString &chemin)
    {
        auto it = documents_.find(chemin);
        if (it == documents_.end()) {
            auto doc = std::make_unique<QPDF>();
            doc->setSuppressWarnings(true);
            doc->processFile(QFile::encodeName(chemin).constData());
            it = documents_.emplace(chemin, std::move(doc)).first;
        }
        return *it->second;
    }

    std::string nom(const char *prefixe) { return "/" + std::string(prefixe) + std::to_string(++compteur_); }

    // Sources stay open until the file is written: their objects are copied then.
    std::map<QString, std::unique_ptr<QPDF>> documents_;
    QPDF pdf_;
    std::map<QString, std::pair<std::pair<std::string, QPDFObjectHandle>, QSize>> jpegs_;
    std::map<QString, int> orientations_;
    std::map<QString, Forme> formes_;
    std::map<QString, std::pair<std::string, QPDFObjectHandle>> images_;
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
