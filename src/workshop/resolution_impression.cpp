/*
 * Works out how sharp an element will print and warns on screen when it is soft. ppp turns a pixel
 * size and a printed size in points into pixels per inch, which faible, texte and bulle then judge
 * and word. peindre_marqueur maps the element's rectangle to device pixels, asks place_marqueur
 * for a corner spot, and paints there with the transform reset.
 */
#include "resolution_impression.h"

#include "workshop/graphics_items.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace resolution {

int ppp(const QSize &pixels, const QSizeF &points)
{
    if (pixels.isEmpty() || points.isEmpty())
        return 0;
    // A point is 1/72 inch, so pixels × 72 / points gives pixels per inch: 3000 px printed 720 pt
    // wide is 300 ppp.
    const double large = pixels.width() * 72.0 / points.width();
    const double haut = pixels.height() * 72.0 / points.height();
    // The softer direction decides: 300 across and 200 down gives 200.
    return int(std::lround(std::min(large, haut)));
}

bool faible(int ppp)
{
    return ppp > 0 && ppp < SEUIL_PPP;
}

QString texte(int ppp)
{
    return ppp > 0 ? QStringLiteral("%1 ppp").arg(ppp) : QStringLiteral("—");
}

QString bulle(int ppp)
{
    return QStringLiteral("Résolution faible à cette taille : %1 ppp — l'image risque d'être floue")
        .arg(ppp);
}

QRectF place_marqueur(const QRectF &ecran)
{
    const double marge = 4;
    // The element needs at least 2 × 18 + 4 = 40 device pixels each way; anything smaller gets an
    // empty rectangle and no marker.
    if (ecran.width() < 2 * COTE_MARQUEUR + marge || ecran.height() < 2 * COTE_MARQUEUR + marge)
        return {};
    return {ecran.right() - marge - COTE_MARQUEUR, ecran.top() + marge, double(COTE_MARQUEUR),
            double(COTE_MARQUEUR)};
}

void peindre_marqueur(QPainter *painter, const QRectF &cible)
{
    if (sur_imprimante(painter))
        return;
    // The marker keeps its size in screen pixels whatever the zoom. The combined
    // transform, unlike the device one, leaves out where the widget lies in its
    // window, which painting with no transform puts back.
    const QRectF place = place_marqueur(painter->combinedTransform().mapRect(cible));
    if (place.isEmpty())
        return;
    painter->save();
    // With the transform reset, `place`, computed in device pixels, is drawn as is, so the marker
    // keeps its size at any zoom.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(0, 0, 0, 150), 1));
    painter->setBrush(QColor(QLatin1String(COULEUR_INSERTION)));
    painter->drawEllipse(place);
    QFont police = painter->font();
    police.setBold(true);
    police.setPixelSize(COTE_MARQUEUR - 5);
    painter->setFont(police);
    painter->setPen(Qt::black);
    painter->drawText(place, Qt::AlignCenter, QStringLiteral("!"));
    painter->restore();
}

} // namespace resolution
