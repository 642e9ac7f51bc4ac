// libFuzzer target over the layout container's reader (the ZIP directory, its
// entries and the manifest): any bytes must end in a content or in
// ErreurLecture, never in a crash, a hang or unbounded memory.

#include "import/erreurs.h"
#include "output/manifeste_velinor.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    QByteArray octets = QByteArray::fromRawData(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    QBuffer tampon(&octets);
    tampon.open(QIODevice::ReadOnly);
    // The program's limits, but for the parts' bytes, kept within the fuzzer's memory ceiling.
    fichier_velinor::Limites limites;
    limites.octets_originaux = 256 << 20;
    limites.manifeste = 64 << 20;
    try {
        manifeste_velinor::lire(tampon, limites);
    } catch (const ErreurLecture &) {
    }
    return 0;
}
