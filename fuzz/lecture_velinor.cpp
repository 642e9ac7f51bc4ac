// libFuzzer target over the layout-file reader: any bytes must end in a
// layout or in ErreurLecture, never in a crash, a hang or unbounded memory.

#include "import/erreurs.h"
#include "output/fichier_velinor.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    QByteArray octets = QByteArray::fromRawData(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    QBuffer tampon(&octets);
    tampon.open(QIODevice::ReadOnly);
    // The program's limits, but for the originals' bytes, kept within the
    // fuzzer's memory ceiling rather than half the machine's memory (each
    // decoding also stays under Qt's own limit).
    fichier_velinor::Limites limites;
    limites.octets_originaux = 256 << 20;
    try {
        fichier_velinor::lire_json(tampon, limites);
    } catch (const ErreurLecture &) {
    }
    return 0;
}
