#pragma once

#include <QByteArray>

/// Damage in a JPEG's coded data. Qt's reader, like every decoder built on
/// libjpeg, fills what it could not read in grey and says nothing; this
/// decodes the stream once more, at 1/8 scale with the rows thrown away, and
/// listens to the decoder's own warnings.
namespace jpeg_abime {

/// Whether decoding `octets` meets a stream cut short, corrupt data or a
/// broken sequence of scans. A header Qt cannot read at all is its refusal,
/// not damage: false.
bool endommage(const QByteArray &octets);

} // namespace jpeg_abime
