// Arbitrary bytes through the colour profile readers: a JPEG's APP2 chunks, a
// PNG's iCCP (inflated), sRGB, gAMA and cHRM chunks, the profile parsing behind
// them, and a CMYK JPEG's decoding with its profile. No read outside the bytes,
// no profile beyond its bound, and a conversion never changes a picture's size.
//
//   make fuzz CIBLES=couleur RUNS=1000000

#include "originaux/couleur.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    // A copy of exactly the input's size, so that the sanitiser sees any read past it.
    const QByteArray octets(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    const colorimetrie::InfosJpeg jpeg = colorimetrie::lire_jpeg(octets);
    const colorimetrie::InfosPng png = colorimetrie::lire_png(octets);
    if (jpeg.icc.size() > colorimetrie::ICC_MAX || png.icc.size() > colorimetrie::ICC_MAX)
        std::abort();
    const colorimetrie::Profil p = colorimetrie::profil_png(octets);
    QImage image(7, 3, QImage::Format_ARGB32);
    image.fill(0x80402010u);
    colorimetrie::vers_srgb(image, p);
    if (image.size() != QSize(7, 3) || qAlpha(image.pixel(0, 0)) != 0x80)
        std::abort();
    const colorimetrie::Profil q = colorimetrie::profil_jpeg(octets);
    if (jpeg.composantes == 4 && taille < 65536) {
        const QImage cmjn = colorimetrie::decoder_jpeg_cmjn(octets, q, QSize(8, 8));
        if (!cmjn.isNull() && cmjn.size() != QSize(8, 8))
            std::abort();
    }
    return 0;
}
