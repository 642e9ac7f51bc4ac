#pragma once

#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>

/// Millimetres per point (25.4 / 72).
inline constexpr double MM_PAR_POINT = 0.35277777777777775;

struct FormatPapier {
    QString nom;
    QSizeF debout; ///< upright width × height in points
};

/// The named formats, in the order names are tested.
const QList<FormatPapier> &FORMATS_PAPIER();

inline double en_mm(double points)
{
    return points * MM_PAR_POINT;
}

inline double en_points(double millimetres)
{
    return millimetres / MM_PAR_POINT;
}

/// The named format's upright size, or an empty size for an unknown name.
QSizeF taille_du_format(const QString &nom);

/// "A4" or "A5" when both sides are within a point of it, in the order given;
/// otherwise the size in whole millimetres, "100 × 150 mm".
QString nom_du_format(double largeur, double hauteur);
