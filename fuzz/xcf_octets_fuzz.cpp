// Arbitrary bytes through the walks of the GIMP file reader: every range it
// hands back must lie inside the bytes, and be what its caller expects.
//
//   make fuzz CIBLES=xcf_octets RUNS=1000000

#include "import/xcf_octets.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    const std::span<const unsigned char> octets(donnees, taille);
    auto dedans = [taille](const xcf_octets::Plage &p) { return p.debut <= taille && p.longueur <= taille - p.debut; };

    if (const auto p = xcf_octets::parasite_apercu(octets)) {
        if (!dedans(*p) || p->longueur < 2)
            std::abort();
        const bool jpeg = donnees[p->debut] == 0xFF && donnees[p->debut + 1] == 0xD8;
        const bool png = p->longueur >= 8 && donnees[p->debut] == 0x89 && donnees[p->debut + 1] == 'P';
        if (!jpeg && !png)
            std::abort();
    }
    if (const auto j = xcf_octets::premier_jpeg(octets)) {
        if (!dedans(*j) || j->longueur <= 500)
            std::abort();
        const std::uint8_t *d = donnees + j->debut;
        if (d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF || d[j->longueur - 2] != 0xFF || d[j->longueur - 1] != 0xD9)
            std::abort();
    }
    return 0;
}
