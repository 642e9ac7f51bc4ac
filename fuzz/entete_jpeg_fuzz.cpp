// Arbitrary bytes through the JPEG header walk that PDF export relies on, and
// through the Exif orientation reading it shares with the loader: no read
// outside the bytes, and whatever comes back is a header a PDF can use.
//
//   make fuzz CIBLES=entete_jpeg RUNS=1000000

#include "import/orientation.h"
#include "output/entete_jpeg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    // A copy of exactly the input's size, so that the sanitiser sees any read past it.
    const QByteArray octets(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    const int exif = orientation::orientation_exif(octets);
    if (exif < 0 || exif > 8)
        std::abort();
    if (const auto e = entete_jpeg::lire_octets(octets)) {
        if (e->largeur <= 0 || e->hauteur <= 0 || e->largeur > 65535 || e->hauteur > 65535)
            std::abort();
        if (e->composantes != 1 && e->composantes != 3 && e->composantes != 4)
            std::abort();
        // The writer turns the page as the loader turned the picture.
        if (e->orientation != (exif ? exif : 1))
            std::abort();
    }
    return 0;
}
