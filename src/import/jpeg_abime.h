#pragma once

#include <QByteArray>
#include <QString>

/// Damage in a JPEG's coded data. Qt's reader, like every decoder built on
/// libjpeg, fills what it could not read in grey and says nothing; this
/// decodes the stream once more, at 1/8 scale with the rows thrown away, and
/// listens to the decoder's own warnings.
namespace jpeg_abime {

/// Whether decoding `octets` meets a stream cut short, corrupt data or a
/// broken sequence of scans. A header Qt cannot read at all is its refusal,
/// not damage: false.
bool endommage(const QByteArray &octets);
/// The same for a file; false when it cannot be read (its reader says why).
bool fichier_endommage(const QString &chemin);

} // namespace jpeg_abime
