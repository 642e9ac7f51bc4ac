#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

/// SVG drawings rendered once, at their natural size fitted into A4.
namespace lecture_svg {

/// The drawing's size in points: its own size (a side that is not positive
/// counts as A4's), shrunk to fit an A4 portrait page, never enlarged.
QSizeF taille_naturelle(QSizeF taille);

/// True when the drawing's root element gives it a size (width and height,
/// or a viewBox); also true when that cannot be told.
bool taille_declaree(const QByteArray &octets);


/// The drawing rendered on white at the configured resolution, as RGB32,
/// without whatever it references off this machine. Throws
/// ErreurLecture("Fichier SVG illisible ou invalide.") on an invalid file.
QImage _load_svg(const QString &chemin);

} // namespace lecture_svg
