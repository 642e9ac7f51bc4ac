/*
 * Converts page sizes in points into pixel sizes and resolutions held under the configured pixel
 * caps, refuses documents beyond PLAFOND_DOCUMENT_PIXELS, and flattens transparent renderings onto
 * white. Any side of 0 or less falls back to its A4 length through ou_a4.
 */
#include "rendu.h"

#include "app/config.h"
#include "import/erreurs.h"

#include <algorithm>
#include <cmath>

namespace rendu {
namespace {

// Nearest integer, halves going to the even neighbour.
long long arrondi_pair(double x)
{
    const double bas = std::floor(x);
    const double reste = x - bas;
    long long n = static_cast<long long>(bas);
    // Floor then adjust: 2.5 stays 2 (even), 3.5 becomes 4, 2.6 becomes 3; the floor keeps
    // negatives right, −2.5 giving −2.
    if (reste > 0.5 || (reste == 0.5 && n % 2 != 0))
        ++n;
    return n;
}

double ou_a4(double valeur, double a4)
{
    return valeur > 0 ? valeur : a4;
}

// c × a / 255 + 255 × (1 − a / 255), rounded.
inline QRgb sur_blanc(QRgb p)
{
    const uint a = qAlpha(p);
    if (a == 255)
        return p;
    if (a == 0)
        return 0xffffffffu;
    // Adding 127 before dividing by 255 rounds to nearest: alpha 128 over black gives (0 + 32512)
    // / 255 = 127.
    const uint blanc = 255 * (255 - a) + 127;
    const uint r = (qRed(p) * a + blanc) / 255;
    const uint g = (qGreen(p) * a + blanc) / 255;
    const uint b = (qBlue(p) * a + blanc) / 255;
    return qRgb(int(r), int(g), int(b));
}

} // namespace

QSize _render_size_for(double w_pt, double h_pt, int dpi)
{
    if (dpi <= 0)
        dpi = config::get_render_dpi();
    const double facteur = dpi / 72.0;
    // At 150 dpi an A4 page is 1239.58 × 1754.17 points scaled, so 1240 × 1754 pixels.
    long long w = std::max(1LL, arrondi_pair(ou_a4(w_pt, A4_LARGEUR_PT) * facteur));
    long long h = std::max(1LL, arrondi_pair(ou_a4(h_pt, A4_HAUTEUR_PT) * facteur));
    if (w * h > config::MAX_RENDER_PIXELS) {
        // One factor on both sides keeps the aspect ratio; truncating each side keeps rounding
        // from lifting the product back above the cap.
        const double s = std::sqrt(double(config::MAX_RENDER_PIXELS) / double(w * h));
        w = std::max(1LL, static_cast<long long>(w * s));
        h = std::max(1LL, static_cast<long long>(h * s));
    }
    return QSize(int(w), int(h));
}

int resolution_document(const QList<QSizeF> &pages_pt, int dpi)
{
    double points = 0;
    for (const QSizeF &page : pages_pt)
        points += ou_a4(page.width(), A4_LARGEUR_PT) * ou_a4(page.height(), A4_HAUTEUR_PT);
    const double facteur = dpi / 72.0;
    const double total = points * facteur * facteur;
    if (total <= double(config::MAX_DOCUMENT_PIXELS))
        return dpi;
    // Pixels grow with the square of the resolution, so scaling by the square root of the ratio
    // brings the total down to the cap.
    const int reduit = static_cast<int>(dpi * std::sqrt(double(config::MAX_DOCUMENT_PIXELS) / total));
    return std::max(config::MIN_RENDER_DPI, reduit);
}

void aplatir_ligne(const QRgb *source, QRgb *cible, int n)
{
    for (int x = 0; x < n; ++x)
        cible[x] = sur_blanc(source[x]);
}

void verifier_plafond(const QList<QSize> &pages)
{
    long long total = 0;
    for (const QSize &page : pages)
        total += qint64(page.width()) * page.height();
    if (total > PLAFOND_DOCUMENT_PIXELS)
        throw ErreurLecture(message_trop_de_pages(QString::number(pages.size())));
}

int pages_a4_max()
{
    const QSize page = _render_size_for(A4_LARGEUR_PT, A4_HAUTEUR_PT, config::MIN_RENDER_DPI);
    // Integer division gives the whole A4 pages that fit under the ceiling at the lowest
    // resolution.
    return int(PLAFOND_DOCUMENT_PIXELS / (qint64(page.width()) * page.height()));
}

QString message_trop_de_pages(const QString &pages)
{
    return QStringLiteral("Ce document compte trop de pages pour être chargé d'un coup (%1 pages).\n"
                          "Découpez-le en fichiers plus courts.")
        .arg(pages);
}

QImage aplatir_sur_blanc(QImage image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    // Other alpha formats, premultiplied ones included, become straight ARGB32, which the blend in
    // sur_blanc expects.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        aplatir_ligne(ligne, ligne, image.width());
    }
    // Every pixel now has alpha 255, so the same bytes can be relabelled RGB32 as they stand.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace rendu
