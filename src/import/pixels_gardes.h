#pragma once

#include "originaux/couleur.h"
#include "originaux/original.h"

#include <QByteArray>
#include <QImage>

#include <functional>

/// Pictures kept as something smaller than their pixels, decoded again
/// through the originals' cache when something needs them; a reduced copy
/// made at load serves the Atelier meanwhile. Small pictures stay as pixels:
/// encoding them would save little.
namespace pixels_gardes {

/// Longer side up to which a picture stays as pixels.
inline constexpr int COTE_PIXELS = 400;

/// A picture made by a library or an outside program (developed RAW, HEIF,
/// GIMP's or the image library's picture, a drawing): kept in memory as a
/// lossless PNG written at disk speed, decoded to the same pixels and format.
/// Its pixels are sRGB already; `profil` is the one its file came with.
Original encodee(const QImage &image, const colorimetrie::Profil &profil = {});

/// A picture file as Qt read it: `octets` are the file's bytes as read, so a
/// file changed afterwards changes nothing; `decoder` makes from them the very
/// picture the load made, `image`, in sRGB; `profil` is the file's own.
Original lue(QByteArray octets, std::function<QImage(const QByteArray &)> decoder, const QImage &image,
             const colorimetrie::Profil &profil = {});

/// The same, reopened from a layout file without decoding: `taille` is the
/// upright size the file's header gives, `apercu` the thumbnail read with it
/// (the reduced copy; a picture no larger than it is decoded whole at first use).
/// The pixels are opaque: the load flattens them on white.
Original lue_sans_decoder(QByteArray octets, std::function<QImage(const QByteArray &)> decoder, const QSize &taille,
                          QImage apercu);

/// A PNG the program made (`encodee`, or pixels saved in a layout), reopened
/// as it is: nothing decoded before its pixels are asked for. `passage`: the
/// PDF page a cut picture shows.
Original png(QByteArray png, QImage apercu, std::optional<originaux::Passage> passage = {});

} // namespace pixels_gardes
