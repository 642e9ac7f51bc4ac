#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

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

/// A reduced copy and the damage met while making it.
struct Reduite {
    QImage image; ///< 32-bit opaque, in the stored orientation
    bool abimee = false;
};

/// Decodes `octets` once at `taille` (the stored orientation), the way Qt's
/// reader does for a scaled size (libjpeg's M/8 scaling, then a smooth
/// scaling), listening to the decoder's warnings on the way: a photo's preview
/// and its damage check for the price of one decoding. Nothing for what only
/// Qt's reader converts (CMYK) or a header libjpeg refuses.
std::optional<Reduite> reduite(const QByteArray &octets, const QSize &taille);

} // namespace jpeg_abime
