// Arbitrary bytes through the password check of office documents: whatever its
// allocation chains point at, the walk ends within its budget of steps (the
// run's -timeout catches one that does not) and reads inside the bytes.

#include "import/protection_office.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    QByteArray octets = QByteArray::fromRawData(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    QBuffer tampon(&octets);
    tampon.open(QIODevice::ReadOnly);
    protection_office::protege_par_mot_de_passe(tampon);
    return 0;
}
