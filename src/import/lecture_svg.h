#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

/// SVG drawings rendered once, at their natural size fitted into A4.
namespace lecture_svg {

/// The drawing's size in points: its own size (a side that is not positive
/// counts as A4's), shrunk to fit an A4 portrait page, never enlarged.
QSizeF taille_naturelle(QSizeF taille);

/// A length of the drawing's root element in points: pt, pc, in, cm and mm
/// converted exactly, a bare number or px taken as points; nothing for a
/// percentage, another unit, or a length that is not positive.
std::optional<double> longueur_en_points(const QString &texte);

/// How the drawing is laid out, from its root element.
struct Cadre {
    /// Its size in points before fitting into A4: declared width and height,
    /// else those derived from its viewBox, else A4's for a side it does not
    /// give in a usable length.
    QSizeF points;
    /// The user-unit rectangle it is rendered from, for a drawing without a
    /// viewBox of its own; null keeps the drawing's viewBox.
    QRectF vue;
    /// Rendered centred with its viewBox's proportions, for a drawing whose
    /// page size fell back to A4's.
    bool centrer = false;
};

/// The drawing's frame; nothing when its root element cannot be read
/// (compressed, not XML), in which case the renderer decides.
std::optional<Cadre> cadre(const QByteArray &octets);

/// The drawing rendered on white at the configured resolution, as RGB32,
/// without whatever it references off this machine. Throws
/// ErreurLecture("Fichier SVG illisible ou invalide.") on an invalid file.
QImage _load_svg(const QString &chemin);

} // namespace lecture_svg
