/*
 * Paints the soft drop shadows of sheets and elements, and holds two small geometry rules: the
 * screen-copy width for an on-screen width, and one step of a handle resize. A shadow is a solid
 * core (the rectangle shifted down), four linear bands along its edges and four radial corners,
 * all sharing one opacity profile. Every shadow fill goes through remplir, which cuts tall fills
 * into clip strips of 64 device rows.
 */
#include "graphics_items.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Each stop's alpha is the core alpha scaled by its fraction and truncated: with alpha 135, the
// stop at 0.38 gets int(135 × 0.54) = 72.
template<typename Degrade>
void poser_profil(Degrade &degrade, int alpha)
{
    for (const ArretOmbre &arret : _OMBRE_PROFIL)
        degrade.setColorAt(arret.position, QColor(0, 0, 0, int(alpha * arret.fraction)));
}

// Qt spreads a blended fill of more than about 96 rows over its pool of
// threads and waits for them; for a band of shadow, waking the threads costs
// more than the fill. A tall fill goes through a clip of 64 device rows at a time.
constexpr int RANGEES_PAR_PASSE = 64;

void remplir(QPainter *painter, const QRectF &zone, const QBrush &pinceau)
{
    const QTransform monde = painter->worldTransform();
    const QRect ecran = monde.mapRect(zone).toAlignedRect();
    // A rotated or sheared transform has no axis-aligned device strips to clip to, so it is filled
    // in one go, as is any fill no taller than one pass.
    if (ecran.height() <= RANGEES_PAR_PASSE || monde.type() > QTransform::TxScale) {
        painter->fillRect(zone, pinceau);
        return;
    }
    // The strip's clip is set in device coordinates, so the world transform is reset while it is
    // set and put back before the fill; restore drops that clip each turn. A fill 150 rows tall
    // from y 0 goes through strips starting at 0, 64 and 128.
    for (int y = ecran.top(); y <= ecran.bottom(); y += RANGEES_PAR_PASSE) {
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setClipRect(QRect(ecran.left(), y, ecran.width(), RANGEES_PAR_PASSE), Qt::IntersectClip);
        painter->setWorldTransform(monde);
        painter->fillRect(zone, pinceau);
        painter->restore();
    }
}

void bande(QPainter *painter, const QRectF &zone, QPointF depart, QPointF arrivee, int alpha)
{
    QLinearGradient degrade(depart, arrivee);
    poser_profil(degrade, alpha);
    remplir(painter, zone, degrade);
}

void coin(QPainter *painter, const QPointF &centre, const QRectF &zone, double rayon, int alpha)
{
    QRadialGradient degrade(centre, rayon);
    poser_profil(degrade, alpha);
    remplir(painter, zone, degrade);
}

void ombre(QPainter *painter, const QRectF &rect, double e, double decalage, int alpha,
           bool coeur_couvert)
{
    const QRectF r = rect.translated(0, decalage);
    painter->save();
    painter->setPen(Qt::NoPen);
    // When rect is painted over right after, only the part of the core below rect's bottom,
    // decalage tall, is filled; with no overlap the whole core is filled. With a zero offset the
    // core is fully covered and nothing is filled here.
    const QRectF coeur = coeur_couvert ? r.intersected(rect) : QRectF();
    if (coeur.isEmpty())
        remplir(painter, r, QColor(0, 0, 0, alpha));
    else if (decalage > 0)
        remplir(painter, QRectF(r.left(), rect.bottom(), r.width(), decalage), QColor(0, 0, 0, alpha));

    // Each band is at full profile on the core's edge and fades outward over e; the bands span
    // only the core's length, leaving an e × e square at each corner.
    bande(painter, QRectF(r.left(), r.top() - e, r.width(), e), {0, r.top()}, {0, r.top() - e}, alpha);
    bande(painter, QRectF(r.left(), r.bottom(), r.width(), e), {0, r.bottom()}, {0, r.bottom() + e},
          alpha);
    bande(painter, QRectF(r.left() - e, r.top(), e, r.height()), {r.left(), 0}, {r.left() - e, 0},
          alpha);
    bande(painter, QRectF(r.right(), r.top(), e, r.height()), {r.right(), 0}, {r.right() + e, 0},
          alpha);

    // Radial gradients centred on the core's corners, radius e, round off those four squares.
    coin(painter, r.topLeft(), QRectF(r.left() - e, r.top() - e, e, e), e, alpha);
    coin(painter, r.topRight(), QRectF(r.right(), r.top() - e, e, e), e, alpha);
    coin(painter, r.bottomLeft(), QRectF(r.left() - e, r.bottom(), e, e), e, alpha);
    coin(painter, r.bottomRight(), QRectF(r.right(), r.bottom(), e, e), e, alpha);
    painter->restore();
}

} // namespace

void peindre_ombre_douce(QPainter *painter, const QRectF &rect, double etalement, double decalage,
                         int alpha)
{
    // The core is filled in full, whatever is painted over it afterwards.
    ombre(painter, rect, etalement, decalage, alpha, false);
}

void peindre_ombre_sous(QPainter *painter, const QRectF &rect)
{
    ombre(painter, rect, OMBRE_ETALEMENT, OMBRE_DECALAGE, OMBRE_ALPHA, true);
}

bool sur_imprimante(const QPainter *painter)
{
    const QPaintDevice *device = painter->device();
    // A painter with no device gives false.
    return device && device->devType() == QInternal::Printer;
}

int palier_hd(int largeur_visee, int largeur_originale)
{
    // Widths at or above the smaller of the original's width and 2048 draw the original. Otherwise
    // the first tier at least the target is taken, capped at the original's width: a target of 600
    // gives 768 for a 3000-wide original and 700 for a 700-wide one.
    if (largeur_visee >= std::min(largeur_originale, PALIER_HD_MAX))
        return 0;
    for (int palier : PALIERS_HD)
        if (palier >= largeur_visee)
            return std::min(palier, largeur_originale);
    return 0;
}

std::optional<QRectF> rect_redimensionne(const QRectF &rect, const QString &cle,
                                         const QPointF &pointeur, const QSize &taille_originale)
{
    QRectF r = rect;
    // A key moves each side it names: "top_left" moves the top and the left, "right" only the
    // right.
    if (cle.contains(QLatin1String("left")))
        r.setLeft(pointeur.x());
    if (cle.contains(QLatin1String("right")))
        r.setRight(pointeur.x());
    if (cle.contains(QLatin1String("top")))
        r.setTop(pointeur.y());
    if (cle.contains(QLatin1String("bottom")))
        r.setBottom(pointeur.y());
    // The step is refused whole when either side would fall under TAILLE_MIN.
    if (r.width() < TAILLE_MIN || r.height() < TAILLE_MIN)
        return std::nullopt;

    // Only corner keys hold an underscore. The width drives the height through the original's
    // ratio, and the side opposite the dragged one stays put: a width of 300 for a 400 × 200
    // original gives a height of 150, and a "top_…" key sets the top to bottom − 150.
    const bool coin = cle.contains(QLatin1Char('_'));
    // An empty original has no ratio to keep: its corners stretch freely.
    if (coin && !taille_originale.isEmpty()) {
        const double hauteur =
            r.width() * taille_originale.height() / double(taille_originale.width());
        if (cle.startsWith(QLatin1String("top")))
            r.setTop(r.bottom() - hauteur);
        else
            r.setBottom(r.top() + hauteur);
    }
    return r;
}
