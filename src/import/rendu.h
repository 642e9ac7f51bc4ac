#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>

/// Page sizes and memory guards shared by the paginated readers (PDF, text, SVG).
namespace rendu {

/// A4 portrait in points: the size of a page reported as 0 wide or high.
inline constexpr double A4_LARGEUR_PT = 595.0;
inline constexpr double A4_HAUTEUR_PT = 842.0;

/// Hard ceiling of all the pages of one document once rendered (about 2.5 GB):
/// beyond it, even at the lowest resolution, a document is refused whole
/// rather than exhausting the machine's memory page after page.
inline constexpr long long PLAFOND_DOCUMENT_PIXELS = 640000000;

/// Throws ErreurLecture when `pages` (pixel sizes) together exceed PLAFOND_DOCUMENT_PIXELS.
void verifier_plafond(const QList<QSize> &pages);

/// The most A4 pages one document may have: one more would pass
/// PLAFOND_DOCUMENT_PIXELS even at MIN_RENDER_DPI.
int pages_a4_max();

/// The refusal of a document with too many pages; `pages` says how many
/// ("1200", "environ 9000", "plus de 718").
QString message_trop_de_pages(const QString &pages);

/// Pixel size of a page of `w_pt` × `h_pt` points at `dpi` (0: the configured
/// resolution), halves rounded to even, shrunk to stay within MAX_RENDER_PIXELS.
QSize _render_size_for(double w_pt, double h_pt, int dpi = 0);

/// The one resolution for all the pages of a document (sizes in points): `dpi`
/// lowered so the pages together stay within MAX_DOCUMENT_PIXELS, never below MIN_RENDER_DPI.
int resolution_document(const QList<QSizeF> &pages_pt, int dpi);

/// `n` ARGB32 pixels of `source` blended over white into `cible` as opaque RGB32.
void aplatir_ligne(const QRgb *source, QRgb *cible, int n);

/// The image flattened on white in place: every pixel blended over white by
/// its alpha, returned as opaque RGB32 sharing the same pixels. Null stays null.
QImage aplatir_sur_blanc(QImage image);

} // namespace rendu
