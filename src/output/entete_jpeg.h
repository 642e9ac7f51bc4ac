#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

/// What a PDF needs to know of a JPEG file to embed its bytes unchanged.
namespace entete_jpeg {

struct Entete {
    int largeur = 0;          ///< pixels as stored, before the EXIF orientation
    int hauteur = 0;
    int composantes = 0;      ///< 1 grey, 3 colour (YCbCr or RGB), 4 CMYK or YCCK
    int orientation = 1;      ///< EXIF orientation 1..8
    bool adobe = false;       ///< an Adobe APP14 segment: CMYK values are stored inverted
    /// Size as shown, once the orientation is applied.
    QSize taille_affichee() const
    {
        return orientation >= 5 ? QSize(hauteur, largeur) : QSize(largeur, hauteur);
    }
};

/// Reads the markers up to the frame header. Nothing when the file is not a JPEG
/// that a PDF reader can take as it is (8-bit baseline, extended or progressive
/// Huffman coding, 1, 3 or 4 components).
std::optional<Entete> lire(const QString &chemin);
std::optional<Entete> lire_octets(const QByteArray &debut);

} // namespace entete_jpeg
