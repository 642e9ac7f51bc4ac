#pragma once

#include "originaux/original.h"

#include <QByteArray>
#include <QImageIOHandler>

/// The sources an original may have besides pixels kept as they are.
namespace originaux {

/// The image mirrored then turned as `t` says (an EXIF orientation).
QImage redresser(const QImage &image, QImageIOHandler::Transformations t);

/// An original from a picture file's bytes, kept as they were read, so that a
/// file changed afterwards never changes it: only the header is read here (its
/// size after `redressement`, whether it has transparency). Decoding is done by
/// Qt's reader without its own turning, then `redressement` turns it upright;
/// a reduced copy of a JPEG is decoded at 1/2, 1/4 or 1/8 scale. A null
/// original when Qt cannot read the header.
/// With `cote_apercu`, a reduced copy of that longer side is decoded at once
/// and kept, or the whole picture when it is no larger (null original when it
/// cannot be decoded). A JPEG's bytes are its passage into a PDF.
/// `apercu_fait`, upright, is that reduced copy when the caller decoded it already,
/// in the file's own colours (converted to sRGB here, as every decoding is).
Original original_encode(QByteArray octets, QImageIOHandler::Transformations redressement,
                         std::optional<Origine> origine = {}, int cote_apercu = 0,
                         QImage apercu_fait = {});

} // namespace originaux
