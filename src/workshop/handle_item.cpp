#include "handle_item.h"

#include "app/theme.h"
#include "workshop/graphics_items.h"
#include "workshop/resizable_pixmap_item.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <array>
#include <cmath>

HandleItem::HandleItem(const QString &cle, ResizablePixmapItem *parent)
    : QGraphicsRectItem(-6, -6, 12, 12, parent), pos_key(cle), element_(parent)
{
    setBrush(QColor(QLatin1String(theme::FG)));
    setPen(QPen(QColor(QLatin1String(theme::ACCENT)), 2));
    setFlag(ItemIsMovable);
    setFlag(ItemHasNoContents);
    setCursor(curseur_pour(cle));
    ++en_vie;
}

Qt::CursorShape HandleItem::curseur_pour(const QString &cle)
{
    if (cle == QLatin1String("top_left") || cle == QLatin1String("bottom_right"))
        return Qt::SizeFDiagCursor;
    if (cle == QLatin1String("top_right") || cle == QLatin1String("bottom_left"))
        return Qt::SizeBDiagCursor;
    if (cle == QLatin1String("top") || cle == QLatin1String("bottom"))
        return Qt::SizeVerCursor;
    if (cle == QLatin1String("left") || cle == QLatin1String("right"))
        return Qt::SizeHorCursor;
    return Qt::ArrowCursor;
}

void HandleItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only the left button resizes; other presses go on to what lies beneath.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    element_->preparer_manipulation();
    RenduRapide::actif = true;
    QGraphicsRectItem::mousePressEvent(event);
}

void HandleItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Only update_handles_pos places a handle: the framework must not move it.
    element_->handle_move(pos_key, mapToParent(event->pos()));
}

void HandleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Another button let go while the left one still drags: the resize goes on.
    if (event->button() != Qt::LeftButton)
        return;
    RenduRapide::actif = false;
    element_->fin_redimension();
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void HandleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!sur_imprimante(painter))
        peindre_carre(painter, {}, couleurs(*element_));
}

HandleItem::Couleurs HandleItem::couleurs(const ResizablePixmapItem &element)
{
    // The same brush objects every time: the raster engine then keeps its
    // fill set up from one square to the next.
    static const QBrush accent{QColor(QLatin1String(theme::ACCENT))};
    static const QBrush fg{QColor(QLatin1String(theme::FG))};
    static const QBrush colle{QColor(QLatin1String(COULEUR_COLLE))};
    static const QBrush choisie{QColor(QLatin1String(COULEUR_CHOISIE))};
    if (element.fraichement_colle)
        return {colle, fg};
    if (element.isSelected())
        return {choisie, choisie};
    return {accent, fg};
}

namespace {

// A 12-unit square with a 2-unit border centred on its edge, drawn as two
// fills: a stroked outline costs far more, times eight handles per element.
QRectF bord_du_carre(const QPointF &centre)
{
    return {centre.x() - 7, centre.y() - 7, 14, 14};
}

QRectF fond_du_carre(const QPointF &centre)
{
    return {centre.x() - 5, centre.y() - 5, 10, 10};
}

} // namespace

void HandleItem::peindre_carre(QPainter *painter, const QPointF &centre, const Couleurs &couleurs)
{
    painter->fillRect(bord_du_carre(centre), couleurs.bord);
    painter->fillRect(fond_du_carre(centre), couleurs.fond);
}

void HandleItem::peindre_carres(QPainter *painter, const QPointF *centres, int nombre,
                                const Couleurs &couleurs, const QRegion *apparent)
{
    // A square whose pixels all lie outside `apparent` is painted over: left out.
    std::array<bool, 8> montre{};
    nombre = std::min(nombre, int(montre.size()));
    for (int i = 0; i < nombre; ++i)
        montre[i] = !apparent
                    || apparent->intersects(
                        painter->worldTransform().mapRect(bord_du_carre(centres[i])).toAlignedRect());
    // Borders first, then fills, unless two squares meet: then one after the other.
    for (int i = 0; i < nombre; ++i)
        for (int j = i + 1; j < nombre; ++j)
            if (std::abs(centres[i].x() - centres[j].x()) <= 2 * DEBORD
                && std::abs(centres[i].y() - centres[j].y()) <= 2 * DEBORD) {
                for (int k = 0; k < nombre; ++k)
                    if (montre[k])
                        peindre_carre(painter, centres[k], couleurs);
                return;
            }
    for (int i = 0; i < nombre; ++i)
        if (montre[i])
            painter->fillRect(bord_du_carre(centres[i]), couleurs.bord);
    for (int i = 0; i < nombre; ++i)
        if (montre[i])
            painter->fillRect(fond_du_carre(centres[i]), couleurs.fond);
}
