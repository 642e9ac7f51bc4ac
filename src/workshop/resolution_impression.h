#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;

/// How sharp an element will print at the size it was given on its sheet.
namespace resolution {

/// Below this many pixels per inch a photo starts to look soft on paper.
inline constexpr int SEUIL_PPP = 150;
/// Side of the warning marker, in screen pixels.
inline constexpr int COTE_MARQUEUR = 18;

/// Pixels per inch of an image of `pixels` printed `points` big (1/72 inch):
/// the smaller of the two directions, rounded; 0 when either size is empty.
int ppp(const QSize &pixels, const QSizeF &points);

/// Whether a resolution is known and below SEUIL_PPP.
bool faible(int ppp);

/// "300 ppp", or "—" when unknown.
QString texte(int ppp);

/// The marker's tool tip: "Résolution faible à cette taille : N ppp — l'image risque d'être floue".
QString bulle(int ppp);

/// Where the marker goes over an element shown on screen as `ecran` (device
/// pixels): its top-right corner, inset; empty when the element is too small
/// on screen to carry it.
QRectF place_marqueur(const QRectF &ecran);

/// Paints the marker over an element drawn at `cible` (item coordinates), on
/// screen only: a printer or a PDF never receives it.
void peindre_marqueur(QPainter *painter, const QRectF &cible);

} // namespace resolution
