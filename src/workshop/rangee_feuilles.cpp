/*
 * Geometry of the sheet row with no window involved: sheet sizes by orientation, left edges laid
 * side by side, the row's outer box, the count label and cascade positions. place_relative and
 * coin_pour work as a pair. The first stores an image centre as a sheet index plus fractions of
 * that sheet; the second turns that back into a top-left corner on the sheet's current rectangle.
 */
#include "rangee_feuilles.h"

namespace rangee {

QSizeF taille_feuille(const QSizeF &debout, bool portrait)
{
    return portrait ? debout : debout.transposed();
}

QList<double> abscisses(const QList<double> &largeurs)
{
    QList<double> x;
    double suivant = 0;
    for (double largeur : largeurs) {
        x << suivant;
        // Widths {595, 842} give x {0, 651}.
        suivant += largeur + GAP;
    }
    return x;
}

QRectF avec_marges(const QRectF &feuilles)
{
    return feuilles.adjusted(-GAP, -(GAP + ETIQUETTES), GAP, GAP);
}

QString texte_compte(int feuilles, const QString &format)
{
    return QStringLiteral("%1 %2 à imprimer  ·  %3")
        .arg(feuilles)
        .arg(feuilles > 1 ? QStringLiteral("pages") : QStringLiteral("page"), format);
}

QPointF position_cascade(int i)
{
    // The modulo makes i = 18 start again at (20, 20).
    const double o = (i % 18) * 30.0;
    return {20 + o, 20 + o};
}

PlaceRelative place_relative(const QPointF &centre, const QList<QRectF> &feuilles)
{
    if (feuilles.isEmpty())
        return {};
    // If no sheet contains the centre, n stays 0 and the fractions can fall outside 0 to 1.
    int n = 0;
    for (int i = 0; i < feuilles.size(); ++i)
        if (feuilles[i].contains(centre)) {
            n = i;
            break;
        }
    const QRectF &r = feuilles[n];
    return {n, (centre.x() - r.left()) / r.width(), (centre.y() - r.top()) / r.height()};
}

QPointF coin_pour(const PlaceRelative &place, const QRectF &feuille, const QSizeF &taille)
{
    return {feuille.left() + place.fx * feuille.width() - taille.width() / 2,
            feuille.top() + place.fy * feuille.height() - taille.height() / 2};
}

} // namespace rangee
