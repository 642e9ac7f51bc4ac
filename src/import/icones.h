#pragma once

#include <QByteArray>

class QImageReader;

/// Windows icons and cursors, which hold one picture per size.
namespace icones {

/// An icon (or cursor) holding only the largest of the pictures of `icone`
/// (by pixel count, then colour depth); `icone` itself when it holds one
/// picture or its directory cannot be read.
QByteArray plus_grande(const QByteArray &icone);

/// True for the names Qt's and the image library's readers give icons and cursors.
bool est_icone(const QByteArray &format);

/// Moves an icon's reader to its largest picture.
void aller_a_la_plus_grande(QImageReader &lecteur);

} // namespace icones
