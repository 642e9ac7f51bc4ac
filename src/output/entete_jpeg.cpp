#include "entete_jpeg.h"

#include "import/orientation.h"

#include <QFile>

#include <algorithm>

#include <cstring>

namespace entete_jpeg {
namespace {

// Frame headers hold the picture's size; they come after every APPn segment.
constexpr qint64 LECTURE_MAX = 4 * 1024 * 1024;

int u16(const uchar *p, bool intel)
{
    return intel ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}

} // namespace

std::optional<Entete> lire_octets(const QByteArray &octets)
{
    const auto *d = reinterpret_cast<const uchar *>(octets.constData());
    const qint64 n = octets.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return std::nullopt;
    Entete e;
    qint64 i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return std::nullopt;
        const uchar marqueur = d[i + 1];
        if (marqueur == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marqueur == 0x01 || (marqueur >= 0xD0 && marqueur <= 0xD7)) {
            i += 2;
            continue;
        }
        const int longueur = u16(d + i + 2, false);
        if (longueur < 2 || i + 2 + longueur > n)
            return std::nullopt;
        const uchar *segment = d + i + 4;
        const int utile = longueur - 2;
        if (marqueur == 0xEE && utile >= 5 && std::memcmp(segment, "Adobe", 5) == 0)
            e.adobe = true;
        else if (marqueur >= 0xC0 && marqueur <= 0xCF && marqueur != 0xC4 && marqueur != 0xC8
                 && marqueur != 0xCC) {
            // Lossless, hierarchical and arithmetic-coded frames are not for PDF readers.
            if (marqueur > 0xC2 || utile < 6 || segment[0] != 8)
                return std::nullopt;
            e.hauteur = u16(segment + 1, false);
            e.largeur = u16(segment + 3, false);
            e.composantes = segment[5];
            if (e.largeur <= 0 || e.hauteur <= 0
                || (e.composantes != 1 && e.composantes != 3 && e.composantes != 4))
                return std::nullopt;
            // The loader's own reading of the same first bytes: the page turns as the picture did.
            e.orientation = std::max(1, orientation::orientation_exif(octets.left(orientation::TAILLE_ENTETE)));
            return e;
        } else if (marqueur == 0xDA || marqueur == 0xD9) {
            return std::nullopt;  // image data before any frame header
        }
        i += 2 + longueur;
    }
    return std::nullopt;
}

std::optional<Entete> lire(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Most headers fit in the first 64 KiB; a large Exif thumbnail may push the frame further.
    QByteArray debut = f.read(64 * 1024);
    auto e = lire_octets(debut);
    if (!e && debut.size() == 64 * 1024) {
        debut += f.read(LECTURE_MAX - debut.size());
        e = lire_octets(debut);
    }
    return e;
}

} // namespace entete_jpeg
