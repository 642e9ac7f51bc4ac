#pragma once

#include "originaux/couleur.h"

#include "originaux/budget_pixels.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

/// The image library reader (ImageMagick's Magick++), kept to raster formats
/// it decodes with its own code: the format is decided from the content,
/// checked against FORMATS_PERMIS, and only then decoded, within resource limits.
namespace imagerie {

/// Coder names the library may decode; anything else is refused unread.
const QStringList &FORMATS_PERMIS();

/// Resource limits given to the library, so that an oversized image fails
/// with the library's message instead of exhausting the machine.
/// The sides and area are the budget every route shares.
inline constexpr unsigned long long LIMITE_COTE = budget_pixels::COTE_MAX;       // pixels
inline constexpr unsigned long long LIMITE_SURFACE = budget_pixels::SURFACE_MAX; // pixels
inline constexpr unsigned long long LIMITE_MEMOIRE = 1ULL << 30;   // bytes
inline constexpr unsigned long long LIMITE_PROJECTION = 2ULL << 30; // bytes
inline constexpr unsigned long long LIMITE_DISQUE = 2ULL << 30;    // bytes

/// The coder the content calls for: the library's name of the format found
/// in the first bytes, or for formats without a signature (icons, TGA) the
/// one named by `extension`; "" when neither says anything.
QString format_du_contenu(const QByteArray &octets, const QString &extension = {});

/// First frame or page of `octets` decoded as `format` (which must be in
/// FORMATS_PERMIS), the largest picture of an icon, upright by its EXIF orientation, flattened on white,
/// opaque RGB32 in sRGB (its colour profile, or the standard CMYK one, applied),
/// that profile in `profil` when given. Throws ErreurLecture with the library's text.
QImage decoder(const QByteArray &octets, const QString &format, colorimetrie::Profil *profil = nullptr);

/// An X10 bitmap (16-bit words, lowest bit first) read by rewriting it as
/// the X11 form Qt reads: the image library misreads it now and then.
/// Throws ErreurLecture when it is not one, or damaged.
/// Whether `tete`, a file's first bytes, opens an X10 bitmap: comments and
/// blanks aside, `#define` lines then an array of `short` words.
bool est_xbm_x10(const QByteArray &tete);

QImage lire_xbm_x10(const QByteArray &octets);

/// The file's first frame or page read by content; camera RAW files are
/// developed by LibRaw first, then fall back to their embedded preview and
/// to the first image of their TIFF container (a developed RAW is sRGB: LibRaw's
/// output space). In sRGB, the file's profile in `profil`. Throws ErreurLecture.
QImage _load_via_imagerie(const QString &chemin, colorimetrie::Profil *profil = nullptr);

} // namespace imagerie
