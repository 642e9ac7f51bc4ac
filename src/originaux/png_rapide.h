#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

/// PNG at disk speed for the layout file's images: written with our DEFLATE
/// encoder, read with libdeflate. Only the plain kinds are handled here
/// (8-bit grey, RGB and RGBA, not interlaced); any other PNG or image goes
/// through Qt's own reader and writer.
namespace png_rapide {

/// The PNG of `image`, 8-bit grey, RGB or RGBA like Qt's writer makes it;
/// empty when the image is of a kind left to Qt's writer (palettes, one bit,
/// 16 bits or more per channel, or rows of 2 GiB and more).
QByteArray ecrire(const QImage &image);

/// The same into `png`, with `brouillon` for the filtered rows: both keep
/// their memory from one image to the next, which spares the system mapping
/// fresh pages for every photo. False when the image is left to Qt's writer.
bool ecrire(const QImage &image, QByteArray &png, QByteArray &brouillon);

/// Asks the system to map a large buffer not yet written in large pages:
/// a photo's tens of megabytes then cost a page fault every 2 MB rather than
/// every 4 KB. Nothing happens where the system offers no such advice.
void grandes_pages(void *debut, size_t n);

/// The size a PNG's header declares; invalid when these bytes are no PNG.
QSize taille(const QByteArray &png);

/// The image of a PNG of the plain kinds, with the same pixels and format as
/// Qt's reader gives; std::nullopt when the PNG is of another kind, or damaged
/// in any way: Qt's reader then decides, as it always did.
/// `brouillon`, when given, holds the inflated rows of the images not decoded
/// in place (RGBA, grey) and keeps its memory for the next image.
std::optional<QImage> lire(const QByteArray &png, QByteArray *brouillon = nullptr);

} // namespace png_rapide
