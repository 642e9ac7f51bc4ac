#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

/// Colour profiles: what a picture's colours mean, and their conversion to
/// sRGB, the one space the program holds pixels in once decoded. Built on
/// LittleCMS 2; every profile read is outside input, bounded here.
namespace colorimetrie {

enum class Espace { Rgb, Gris, Cmjn };

/// A colour profile, cheap to copy. The empty profile is sRGB. Profiles are
/// shared by their bytes' digest: two photos from one camera share one
/// profile and its transforms, made once.
class Profil
{
public:
    Profil() = default;
    /// The profile these ICC bytes describe; sRGB when they are not a usable
    /// RGB, grey or CMYK input profile.
    static Profil depuis_icc(const QByteArray &icc);
    /// An RGB profile from a PNG's gamma (gAMA, encoding exponent) and, when
    /// given, its chromaticities (cHRM: white, red, green, blue as x, y).
    static Profil depuis_gamma(double gamma, const double *chromaticites = nullptr);
    /// An RGB profile with sRGB's curve and these chromaticities (as above),
    /// for what names its primaries by code (a HEIF's nclx) rather than by a profile.
    static Profil depuis_primaires(const double *chromaticites, const QString &nom);

    /// Whether converting to sRGB changes nothing (no profile, or one equal to sRGB).
    bool srgb() const;
    /// The ICC bytes; empty for sRGB.
    QByteArray icc() const;
    /// The profile's own description ("Adobe RGB (1998)"), "sRGB" when there is none.
    QString description() const;
    Espace espace() const;
    /// Channels of the pictures it describes: 3, 1 or 4.
    int canaux() const;
    /// The ICC bytes' digest: one per distinct profile.
    QByteArray empreinte() const;

    bool operator==(const Profil &autre) const { return empreinte() == autre.empreinte(); }

    struct Donnees;

private:
    explicit Profil(std::shared_ptr<const Donnees> d) : d_(std::move(d)) {}
    friend struct Acces;
    std::shared_ptr<const Donnees> d_;
};

/// Longest ICC profile read from a file.
inline constexpr qsizetype ICC_MAX = 4 * 1024 * 1024;

/// What a JPEG's markers say of its colours, read up to the first scan.
struct InfosJpeg {
    QByteArray icc;       ///< APP2 ICC_PROFILE chunks in sequence order; empty when absent or damaged
    int composantes = 0;  ///< from the frame header; 0 when none was met
    bool adobe = false;   ///< an Adobe APP14 marker: CMYK stored inverted
};
InfosJpeg lire_jpeg(const QByteArray &octets);

/// A PNG's colour chunks as found before the image data.
struct InfosPng {
    QByteArray icc;   ///< iCCP, inflated; empty when absent or damaged
    bool srgb = false;
    double gamma = 0; ///< gAMA, 0 when absent
    std::optional<std::array<double, 8>> chromaticites;
};
InfosPng lire_png(const QByteArray &octets);

/// The profile a JPEG's pixels are in: its embedded one when it fits the
/// pixels, the standard CMYK profile for a CMYK JPEG without one, else sRGB.
Profil profil_jpeg(const QByteArray &octets);
/// The profile of a PNG: iCCP, else sRGB chunk, else gAMA (and cHRM).
Profil profil_png(const QByteArray &octets);
/// The profile Qt read with a picture (QImage::colorSpace()).
Profil profil_qt(const QColorSpace &espace);

/// The system's standard CMYK profile (Ghostscript's on Linux, the Windows
/// SWOP one), for CMYK pictures that carry none; empty when none is found.
Profil cmjn_standard();

/// Converts `image` to sRGB in place (turned to a 32-bit format if need be;
/// alpha kept). Perceptual intent (the same as relative colorimetric for the
/// matrix profiles cameras write), through transforms made once per profile.
void vers_srgb(QImage &image, const Profil &profil);
QImage en_srgb(QImage image, const Profil &profil);

/// CMYK pixels (4 bytes each, `inverse`: stored inverted) converted with
/// `profil` into an opaque 32-bit picture; null when `profil` is not CMYK.
QImage cmjn_en_srgb(const uchar *cmjn, int largeur, int hauteur, qsizetype ligne, bool inverse,
                    const Profil &profil);

/// A CMYK JPEG decoded with libjpeg and converted with `profil` (a CMYK one),
/// Adobe's inverted storage undone; at `taille` (stored orientation) when
/// valid, by libjpeg's scaling then a smooth one. Null when it cannot be read.
QImage decoder_jpeg_cmjn(const QByteArray &octets, const Profil &profil, const QSize &taille = {});

} // namespace colorimetrie
