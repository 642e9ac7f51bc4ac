#include "lecture_pdf.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/mot_de_passe_pdf.h"
#include "import/origines.h"
#include "import/rendu.h"
#include "import/source_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lecture_pdf {
namespace {

// Pixels whose three channels are all at least this are white.
constexpr int SEUIL_BLANC = 247;
constexpr int COTE_ANALYSE = 600;

struct Boite {
    int xmin = -1, xmax = -1, ymin = -1, ymax = -1;
    bool vide() const { return xmin < 0; }
};

Boite boite_contenu(const QImage &analyse)
{
    Boite b;
    for (int y = 0; y < analyse.height(); ++y) {
        const uchar *ligne = analyse.constScanLine(y);
        int premier = -1, dernier = -1;
        for (int x = 0; x < analyse.width(); ++x) {
            const uchar *p = ligne + 3 * x;
            if (p[0] < SEUIL_BLANC || p[1] < SEUIL_BLANC || p[2] < SEUIL_BLANC) {
                if (premier < 0)
                    premier = x;
                dernier = x;
            }
        }
        if (premier < 0)
            continue;
        if (b.vide()) {
            b.xmin = premier;
            b.xmax = dernier;
            b.ymin = y;
        }
        b.xmin = std::min(b.xmin, premier);
        b.xmax = std::max(b.xmax, dernier);
        b.ymax = y;
    }
    return b;
}

// The kept part, with where it lies on the page, for output that draws the page itself
// from the document's bytes (`passage`, completed here with the crop).
Original noter_recadrage(const QImage &rognee, QRect boite, QSize page, originaux::Passage passage)
{
    const double W = page.width(), H = page.height();
    Origine lue;
    lue.recadrage = QRectF(boite.x() / W, boite.y() / H, boite.width() / W, boite.height() / H);
    passage.recadrage = lue.recadrage;
    return Original(rognee, std::move(lue), std::move(passage));
}

// A rendered page waiting to be cut: its pixels and the bytes it was rendered from.
struct Rendue {
    QImage image;
    originaux::Passage passage;
};

// Cuts rendered pages to their content on a second core while the next page
// renders; the render's buffer is then released, so the next render reuses
// memory already in hand.
class Finition
{
public:
    Finition() : fil_([this] { travailler(); }) {}
    ~Finition() { terminer(); }

    void confier(Rendue rendu)
    {
        std::unique_lock verrou(mutex_);
        // Two pages waiting at most: memory stays near the pages kept.
        place_.wait(verrou, [this] { return file_.size() < 2; });
        file_.push_back(std::move(rendu));
        travail_.notify_one();
    }

    Resultat terminer()
    {
        {
            std::lock_guard verrou(mutex_);
            fin_ = true;
        }
        travail_.notify_one();
        if (fil_.joinable())
            fil_.join();
        return std::move(pages_);
    }

private:
    void travailler()
    {
        for (;;) {
            Rendue rendu;
            {
                std::unique_lock verrou(mutex_);
                travail_.wait(verrou, [this] { return fin_ || !file_.empty(); });
                if (file_.empty())
                    return;
                rendu = std::move(file_.front());
                file_.pop_front();
            }
            place_.notify_one();
            pages_.append(finir(std::move(rendu)));
        }
    }

    static Original finir(Rendue rendu)
    {
        const QImage page = rendu::aplatir_sur_blanc(std::move(rendu.image));
        const QRect boite = boite_rognage(page);
        return boite == page.rect()
            ? Original(page, std::nullopt, std::move(rendu.passage))
            : noter_recadrage(page.copy(boite), boite, page.size(), std::move(rendu.passage));
    }

    std::mutex mutex_;
    std::condition_variable travail_, place_;
    std::deque<Rendue> file_;
    bool fin_ = false;
    Resultat pages_;
    std::thread fil_;
};

// Pages (by index) whose MediaBox, inherited or not, has no width or no
// height. Read only when some page came out Letter-sized, the engine's own
// stand-in; any trouble reading the file with qpdf finds none.
QList<int> pages_sans_taille(const QByteArray &octets, const QList<QSizeF> &points)
{
    using source_pdf::LETTRE_PT;
    if (!points.contains(LETTRE_PT))
        return {};
    QList<int> pages;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", octets.constData(), size_t(octets.size()));
        const std::vector<QPDFPageObjectHelper> liste = QPDFPageDocumentHelper(pdf).getAllPages();
        for (int i = 0; i < points.size() && size_t(i) < liste.size(); ++i) {
            if (points[i] != LETTRE_PT)
                continue;
            QPDFObjectHandle boite = QPDFPageObjectHelper(liste[size_t(i)]).getAttribute("/MediaBox", false);
            if (!boite.isRectangle()) {
                pages.append(i);
                continue;
            }
            const QPDFObjectHandle::Rectangle r = boite.getArrayAsRectangle();
            if (r.urx - r.llx == 0 || r.ury - r.lly == 0)
                pages.append(i);
        }
    } catch (const std::exception &) {
        return {};
    }
    return pages;
}

} // namespace

QString message_echec()
{
    return message_echec(QStringLiteral("Essayez une résolution plus basse dans Options ▸ Qualité de rendu."));
}

QString message_echec(const QString &cause)
{
    return QStringLiteral("Le PDF n'a pas pu être rendu.\n") + cause;
}

namespace {

// Why the PDF engine could not open the file, in the user's words: advice
// about the resolution cannot help a file that is empty, not a PDF, or damaged.
QString cause_ouverture(const QByteArray &octets, QPdfDocument::Error erreur)
{
    // The engine looks for its signature within the first kilobyte.
    const QByteArray tete = octets.left(1024);
    if (tete.isEmpty())
        return QStringLiteral("Le fichier est vide.");
    if (!tete.contains("%PDF"))
        return QStringLiteral("Ce fichier n'est pas un PDF : son contenu est d'un autre type.");
    if (erreur == QPdfDocument::Error::UnsupportedSecurityScheme)
        return QStringLiteral("Sa protection n'est pas prise en charge.");
    return QStringLiteral("Le fichier est endommagé ou incomplet.");
}

} // namespace

namespace {

// The pages' sizes in pixels at the document's resolution, and the pages
// without a usable size (drawn on A4); refused beyond the ceiling.
struct Mise {
    QList<QSize> tailles;
    QList<int> sans_taille;
};

Mise mesurer(const QPdfDocument &document, const QByteArray &octets)
{
    Mise mise;
    QList<QSizeF> points;
    for (int i = 0; i < document.pageCount(); ++i)
        points.append(document.pagePointSize(i));
    mise.sans_taille = pages_sans_taille(octets, points);
    for (const int i : mise.sans_taille)
        points[i] = QSizeF(rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT);
    const int dpi = rendu::resolution_document(points, config::get_render_dpi());
    for (const QSizeF &page : points)
        mise.tailles.append(rendu::_render_size_for(page.width(), page.height(), dpi));
    rendu::verifier_plafond(mise.tailles);
    return mise;
}

// Every page rendered now, to be cut to its content; each keeps the document's
// bytes, shared, for output that draws the page itself.
Resultat rendre_et_rogner(QPdfDocument &document, const Mise &mise, const source_pdf::Document &lu)
{
    Finition finition;
    for (int i = 0; i < document.pageCount(); ++i) {
        verifier_arret();
        QImage page = source_pdf::rendre(document, i, mise.tailles[i], mise.sans_taille.contains(i));
        if (!page.isNull())
            finition.confier({std::move(page), {originaux::Passage::Sorte::PagePdf, lu.octets, i, lu.mot_de_passe, {},
                                                     mise.sans_taille.contains(i)}});
    }
    return finition.terminer();
}

} // namespace

Resultat _load_pdf(const QString &chemin, bool rogner)
{
    verifier_lisible(chemin);
    // Read once: the pages are rendered from these bytes whenever they are needed.
    auto lu = std::make_shared<source_pdf::Document>();
    lu->octets = lire_tout(chemin);
    QBuffer tampon;
    tampon.setData(lu->octets);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    QPdfDocument::Error ouverture = document.error();
    if (ouverture == QPdfDocument::Error::IncorrectPassword) {
        mot_de_passe_pdf::deverrouiller(document, chemin, tampon);
        lu->mot_de_passe = document.password();
        ouverture = QPdfDocument::Error::None;
    }
    if (ouverture != QPdfDocument::Error::None)
        throw ErreurLecture(message_echec(cause_ouverture(lu->octets, ouverture)));
    if (document.pageCount() <= 0)
        throw ErreurLecture(message_echec(QStringLiteral("Le document ne contient aucune page.")));
    const Mise mise = mesurer(document, lu->octets);

    Resultat pages;
    if (rogner) {
        // Where each page's content lies is known only once it is rendered.
        pages = rendre_et_rogner(document, mise, *lu);
    } else {
        document.close();
        std::shared_ptr<const source_pdf::Document> partage = std::move(lu);
        for (int i = 0; i < mise.tailles.size(); ++i) {
            verifier_arret();
            pages.append(source_pdf::page(partage, i, mise.tailles[i], mise.sans_taille.contains(i)));
        }
    }
    if (pages.isEmpty())
        throw ErreurLecture(message_echec());
    return pages;
}

QRect boite_rognage(const QImage &image)
{
    const int W = image.width();
    const int H = image.height();
    if (W < 8 || H < 8)
        return image.rect();
    const QImage analyse = image.scaled(COTE_ANALYSE, COTE_ANALYSE, Qt::KeepAspectRatio,
                                        Qt::FastTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    const Boite b = boite_contenu(analyse);
    if (b.vide())
        return image.rect();

    const double fx = double(W) / analyse.width();
    const double fy = double(H) / analyse.height();
    const int m = int(std::max(fx, fy)) + 2;
    const int x0 = std::max(0, int(b.xmin * fx) - m);
    const int y0 = std::max(0, int(b.ymin * fy) - m);
    const int x1 = std::min(W, int((b.xmax + 1) * fx) + m);
    const int y1 = std::min(H, int((b.ymax + 1) * fy) + m);
    if (x1 - x0 >= 0.97 * W && y1 - y0 >= 0.97 * H)
        return image.rect();
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QImage _rogner_bords_blancs(const QImage &image)
{
    const QRect boite = boite_rognage(image);
    if (boite == image.rect())
        return image;
    // A read-only window on the page's pixels: no copy until someone paints on it.
    const int octets = image.depth() / 8;
    const uchar *debut = image.constBits() + qsizetype(boite.y()) * image.bytesPerLine() + boite.x() * octets;
    return image.depth() % 8 != 0
        ? image.copy(boite)
        : QImage(debut, boite.width(), boite.height(), image.bytesPerLine(), image.format(),
                 [](void *garde) { delete static_cast<QImage *>(garde); }, new QImage(image));
}

} // namespace lecture_pdf
