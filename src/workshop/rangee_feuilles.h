#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

/// Geometry of the row of sheets and of what lies on it, without any window.
namespace rangee {

/// Gap in points between two sheets, and margin around the row.
inline constexpr double GAP = 56.0;
/// Extra room above the row for the page labels.
inline constexpr double ETIQUETTES = 24.0;
/// Page rectangle reported when there is no sheet.
inline constexpr QRectF RECT_DEFAUT{0, 0, 595, 842};

/// A sheet's size: the upright size, turned over in landscape.
QSizeF taille_feuille(const QSizeF &debout, bool portrait);

/// Left edge of each sheet of the given widths, side by side from 0.
QList<double> abscisses(const QList<double> &largeurs);

/// The row grown by GAP on the left, the right and the bottom, GAP + ETIQUETTES on top.
QRectF avec_marges(const QRectF &feuilles);

/// "1 page à imprimer  ·  A4", "3 pages à imprimer  ·  A5".
QString texte_compte(int feuilles, const QString &format);

/// Top-left corner of the i-th image loaded: cascading by 30 from (20, 20), 18 steps.
QPointF position_cascade(int i);

/// Where an image's centre lies: on which sheet, at which fractions of it.
struct PlaceRelative {
    int feuille = 0;
    double fx = 0;
    double fy = 0;
};

/// The first sheet holding `centre`, else sheet 0 (the desk follows sheet 0).
PlaceRelative place_relative(const QPointF &centre, const QList<QRectF> &feuilles);

/// Top-left corner that puts an image of `taille` at `place` on sheet `feuille`.
QPointF coin_pour(const PlaceRelative &place, const QRectF &feuille, const QSizeF &taille);

} // namespace rangee
