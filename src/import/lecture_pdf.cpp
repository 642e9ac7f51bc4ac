#include "lecture_pdf.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/rendu.h"

#include <QPdfDocument>

#include <algorithm>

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

} // namespace

QString message_echec()
{
    return QStringLiteral("Le PDF n'a pas pu être rendu.\n"
                          "Essayez une résolution plus basse dans Options ▸ Qualité de rendu.");
}

Resultat _load_pdf(const QString &chemin, bool rogner)
{
    verifier_lisible(chemin);
    QPdfDocument document;
    document.load(chemin);
    // A document that failed to open counts as one page, which then fails to render.
    const int n = std::max(1, document.pageCount());
    QList<QSizeF> tailles;
    tailles.reserve(n);
    for (int i = 0; i < n; ++i)
        tailles.append(document.pagePointSize(i));
    const int dpi = rendu::resolution_document(tailles, config::get_render_dpi());

    Resultat pages;
    for (int i = 0; i < n; ++i) {
        const QSize taille = rendu::_render_size_for(tailles[i].width(), tailles[i].height(), dpi);
        QImage page = rendu::aplatir_sur_blanc(document.render(i, taille));
        if (page.isNull())
            continue;
        pages.append(rogner ? _rogner_bords_blancs(page) : page);
    }
    document.close();
    if (pages.isEmpty())
        throw ErreurLecture(message_echec());
    return pages;
}

QImage _rogner_bords_blancs(const QImage &image)
{
    const int W = image.width();
    const int H = image.height();
    if (W < 8 || H < 8)
        return image;
    const QImage analyse = image.scaled(COTE_ANALYSE, COTE_ANALYSE, Qt::KeepAspectRatio,
                                        Qt::FastTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    const Boite b = boite_contenu(analyse);
    if (b.vide())
        return image;

    const double fx = double(W) / analyse.width();
    const double fy = double(H) / analyse.height();
    const int m = int(std::max(fx, fy)) + 2;
    const int x0 = std::max(0, int(b.xmin * fx) - m);
    const int y0 = std::max(0, int(b.ymin * fy) - m);
    const int x1 = std::min(W, int((b.xmax + 1) * fx) + m);
    const int y1 = std::min(H, int((b.ymax + 1) * fy) + m);
    if (x1 - x0 >= 0.97 * W && y1 - y0 >= 0.97 * H)
        return image;
    return image.copy(x0, y0, x1 - x0, y1 - y0);
}

} // namespace lecture_pdf
