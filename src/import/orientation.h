#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>

/// A photo's EXIF orientation, read whatever integer type its tag uses: some
/// cameras store it as a (signed) long, which Qt's own reader ignores.
namespace orientation {

/// The bytes of a file's start that hold its EXIF block (a JPEG's APP1 segment).
inline constexpr qint64 TAILLE_ENTETE = 256 * 1024;

/// The EXIF orientation (1 to 8) of a JPEG starting with `entete`; 0 when it has none.
/// The one reading of it, for the loader and for the PDF writer alike.
int orientation_exif(const QByteArray &entete);

/// Qt's transformation for an EXIF orientation; none for 0 or a value out of range.
QImageIOHandler::Transformations transformation(int orientation_exif);

/// What turns the picture upright: for a JPEG, the EXIF orientation found in
/// `entete` (none without one); for other formats, what Qt's reader found (`selon_qt`).
QImageIOHandler::Transformations a_appliquer(const QByteArray &entete,
                                             QImageIOHandler::Transformations selon_qt);

/// The image mirrored then turned as `t` says.
QImage redresser(const QImage &image, QImageIOHandler::Transformations t);

} // namespace orientation
