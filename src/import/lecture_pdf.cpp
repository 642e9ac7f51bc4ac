#include "lecture_pdf.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/mot_de_passe_pdf.h"
#include "import/origines.h"
#include "import/rendu.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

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

// The kept part, with where it lies on the page, for output that draws the page itself.
Original noter_recadrage(const QImage &rognee, QRect boite, QSize page)
{
    const double W = page.width(), H = page.height();
    Origine lue;
    lue.recadrage = QRectF(boite.x() / W, boite.y() / H, boite.width() / W, boite.height() / H);
    return Original(rognee, std::move(lue));
}

// Large pages make the first touch of a page image's memory cheaper.
void grandes_pages(QImage &image)
{
#ifdef Q_OS_LINUX
    constexpr quintptr DEUX_MO = quintptr(2) << 20;
    const auto debut = (reinterpret_cast<quintptr>(image.bits()) + DEUX_MO - 1) & ~(DEUX_MO - 1);
    const auto fin = (reinterpret_cast<quintptr>(image.bits()) + quintptr(image.sizeInBytes())) & ~(DEUX_MO - 1);
    if (fin > debut)
        madvise(reinterpret_cast<void *>(debut), fin - debut, MADV_HUGEPAGE);
#else
    Q_UNUSED(image);
#endif
}

// Finishes rendered pages on a second core: each is flattened on white into
// a page image of its own (fresh memory is slow to fault in the first time),
// or cut to its content, while the next page renders. The render's buffer is
// then released, so the next render reuses memory already in hand.
class Finition
{
public:
    explicit Finition(bool rogner) : rogner_(rogner), fil_([this] { travailler(); }) {}
    ~Finition() { terminer(); }

    void confier(QImage rendu)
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
            QImage rendu;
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

    Original finir(QImage rendu) const
    {
        if (rogner_) {
            const QImage page = rendu::aplatir_sur_blanc(std::move(rendu));
            const QRect boite = boite_rognage(page);
            return boite == page.rect() ? page : noter_recadrage(page.copy(boite), boite, page.size());
        }
        QImage page(rendu.size(), QImage::Format_RGB32);
        if (page.isNull() || rendu.format() != QImage::Format_ARGB32)
            return rendu::aplatir_sur_blanc(std::move(rendu));
        grandes_pages(page);
        for (int y = 0; y < rendu.height(); ++y)
            rendu::aplatir_ligne(reinterpret_cast<const QRgb *>(rendu.constScanLine(y)),
                                 reinterpret_cast<QRgb *>(page.scanLine(y)), rendu.width());
        return page;
    }

    const bool rogner_;
    std::mutex mutex_;
    std::condition_variable travail_, place_;
    std::deque<QImage> file_;
    bool fin_ = false;
    Resultat pages_;
    std::thread fil_;
};

// The size the engine gives a page whose MediaBox has no area: US Letter.
constexpr QSizeF LETTRE_PT(612, 792);

// Pages (by index) whose MediaBox, inherited or not, has no width or no
// height. Read only when some page came out Letter-sized, the engine's own
// stand-in; any trouble reading the file with qpdf finds none.
QList<int> pages_sans_taille(const QString &chemin, const QList<QSizeF> &points)
{
    if (!points.contains(LETTRE_PT))
        return {};
    QList<int> pages;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(chemin).constData());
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

// A page without a usable size is drawn on A4, as everywhere else: the
// engine lays it on Letter from the same origin (bottom left), so the
// drawing is moved down by the difference of heights.
QImage rendre_sur_a4(QPdfDocument &document, int i, QSize taille)
{
    const double f = taille.height() / rendu::A4_HAUTEUR_PT;
    QPdfDocumentRenderOptions options;
    options.setScaledSize(QSize(qRound(LETTRE_PT.width() * f), qRound(LETTRE_PT.height() * f)));
    options.setScaledClipRect(
        QRect(0, -qRound((rendu::A4_HAUTEUR_PT - LETTRE_PT.height()) * f), taille.width(), taille.height()));
    return document.render(i, taille, options);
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
QString cause_ouverture(const QString &chemin, QPdfDocument::Error erreur)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    // The engine looks for its signature within the first kilobyte.
    const QByteArray tete = fichier.read(1024);
    if (tete.isEmpty())
        return QStringLiteral("Le fichier est vide.");
    if (!tete.contains("%PDF"))
        return QStringLiteral("Ce fichier n'est pas un PDF : son contenu est d'un autre type.");
    if (erreur == QPdfDocument::Error::UnsupportedSecurityScheme)
        return QStringLiteral("Sa protection n'est pas prise en charge.");
    return QStringLiteral("Le fichier est endommagé ou incomplet.");
}

} // namespace

Resultat _load_pdf(const QString &chemin, bool rogner)
{
    verifier_lisible(chemin);
    QPdfDocument document;
    QPdfDocument::Error ouverture = document.load(chemin);
    if (ouverture == QPdfDocument::Error::IncorrectPassword) {
        mot_de_passe_pdf::deverrouiller(document, chemin);
        ouverture = QPdfDocument::Error::None;
    }
    if (ouverture != QPdfDocument::Error::None)
        throw ErreurLecture(message_echec(cause_ouverture(chemin, ouverture)));
    if (document.pageCount() <= 0)
        throw ErreurLecture(message_echec(QStringLiteral("Le document ne contient aucune page.")));
    const int n = document.pageCount();
    QList<QSize> tailles;
    QList<int> sans_taille;
    {
        QList<QSizeF> points;
        for (int i = 0; i < n; ++i)
            points.append(document.pagePointSize(i));
        sans_taille = pages_sans_taille(chemin, points);
        for (const int i : sans_taille)
            points[i] = QSizeF(rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT);
        const int dpi = rendu::resolution_document(points, config::get_render_dpi());
        for (const QSizeF &page : points)
            tailles.append(rendu::_render_size_for(page.width(), page.height(), dpi));
    }
    rendu::verifier_plafond(tailles);

    Finition finition(rogner);
    for (int i = 0; i < n; ++i) {
        verifier_arret();
        QImage page = sans_taille.contains(i) ? rendre_sur_a4(document, i, tailles[i])
                                              : document.render(i, tailles[i]);
        if (!page.isNull())
            finition.confier(std::move(page));
    }
    document.close();
    const Resultat pages = finition.terminer();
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
