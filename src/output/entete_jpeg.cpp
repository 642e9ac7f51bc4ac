#include "entete_jpeg.h"

#include <QFile>

#include <cstring>

namespace entete_jpeg {
namespace {

// Frame headers hold the picture's size; they come after every APPn segment.
constexpr qint64 LECTURE_MAX = 4 * 1024 * 1024;

int u16(const uchar *p, bool intel)
{
    return intel ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}

quint32 u32(const uchar *p, bool intel)
{
    return intel ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
                 : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The orientation tag (0x0112) of the first image directory of an Exif segment.
int orientation_exif(const uchar *d, int n)
{
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0)
        return 1;
    const uchar *tiff = d + 6;
    const int taille = n - 6;
    const bool intel = tiff[0] == 'I' && tiff[1] == 'I';
    if (!intel && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const quint32 ifd = u32(tiff + 4, intel);
    if (ifd + 2 > quint32(taille))
        return 1;
    const int entrees = u16(tiff + ifd, intel);
    for (int i = 0; i < entrees; ++i) {
        const quint32 e = ifd + 2 + quint32(i) * 12;
        if (e + 12 > quint32(taille))
            break;
        if (u16(tiff + e, intel) == 0x0112) {
            // Read in whatever integer type the writer chose, as the loader reads it:
            // a LONG in Motorola order keeps its value in the last two bytes.
            const uchar *valeur = tiff + e + 8;
            qint64 v = 0;
            switch (u16(tiff + e + 2, intel)) {
            case 1: v = valeur[0]; break;                                   // BYTE
            case 6: v = static_cast<signed char>(valeur[0]); break;         // SBYTE
            case 3: v = u16(valeur, intel); break;                          // SHORT
            case 8: v = static_cast<qint16>(u16(valeur, intel)); break;     // SSHORT
            case 4: v = u32(valeur, intel); break;                          // LONG
            case 9: v = static_cast<qint32>(u32(valeur, intel)); break;     // SLONG
            default: return 1;
            }
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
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
        if (marqueur == 0xE1 && e.orientation == 1)
            e.orientation = orientation_exif(segment, utile);
        else if (marqueur == 0xEE && utile >= 5 && std::memcmp(segment, "Adobe", 5) == 0)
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
