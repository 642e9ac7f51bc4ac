// Arbitrary bytes through our PNG reader, the chunks' CRCs made right first so
// that mutations reach the inflating and the unfiltering. An image it gives
// must be the one Qt's reader gives, and survive our writer and reader again.
//
//   make fuzz CIBLES=png_rapide RUNS=1000000

#include "originaux/png_rapide.h"

#include <QImage>

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    QByteArray png(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    auto *d = reinterpret_cast<uchar *>(png.data());
    for (std::size_t pos = 8; pos + 12 <= taille;) {
        const std::size_t n = std::size_t(d[pos]) << 24 | std::size_t(d[pos + 1]) << 16 | std::size_t(d[pos + 2]) << 8 | d[pos + 3];
        if (n > taille - pos - 12)
            break;
        const quint32 crc = libdeflate_crc32(0, d + pos + 4, n + 4);
        for (int i = 0; i < 4; ++i)
            d[pos + 8 + n + i] = uchar(crc >> (24 - 8 * i));
        pos += 12 + n;
    }
    const QSize declaree = png_rapide::taille(png);
    if (declaree.isValid() && qint64(declaree.width()) * declaree.height() > 4'000'000)
        return 0; // the layout reader refuses those before decoding
    const std::optional<QImage> image = png_rapide::lire(png);
    if (!image)
        return 0;
    if (image->isNull() || image->size() != declaree)
        std::abort();
    const QImage qt = QImage::fromData(png, "PNG");
    if (!qt.isNull() && qt != *image)
        std::abort();
    const std::optional<QImage> encore = png_rapide::lire(png_rapide::ecrire(*image));
    if (!encore || *encore != *image)
        std::abort();
    return 0;
}
