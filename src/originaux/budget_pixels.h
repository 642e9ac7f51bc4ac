#pragma once

#include <QSize>
#include <QtGlobal>

/// The largest picture Velinor takes in, whatever the route: a reader, a
/// reduced copy decoded at load, a JPEG passed into a PDF as its bytes, a
/// layout file's image. Checked on the size a header declares, before any
/// decoding or pass-through, so that a small file declaring a huge picture
/// never reaches a decoder that would allocate for it.
namespace budget_pixels {

inline constexpr qint64 COTE_MAX = 50000;           ///< pixels, either side
inline constexpr qint64 SURFACE_MAX = 256'000'000;  ///< pixels, width × height

/// Whether a picture of `taille` stays within the budget; an invalid size does not.
inline bool accepte(QSize taille)
{
    return taille.width() > 0 && taille.height() > 0 && taille.width() <= COTE_MAX && taille.height() <= COTE_MAX
        && qint64(taille.width()) * taille.height() <= SURFACE_MAX;
}

} // namespace budget_pixels
