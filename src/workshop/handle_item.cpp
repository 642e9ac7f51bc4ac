#include "handle_item.h"

#include "app/theme.h"
#include "workshop/graphics_items.h"
#include "workshop/resizable_pixmap_item.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

HandleItem::HandleItem(const QString &cle, ResizablePixmapItem *parent)
    : QGraphicsRectItem(-6, -6, 12, 12, parent), pos_key(cle), element_(parent)
{
    setBrush(QColor(QLatin1String(theme::FG)));
    setPen(QPen(QColor(QLatin1String(theme::ACCENT)), 2));
    setFlag(ItemIsMovable);
    setCursor(curseur_pour(cle));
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
    element_->preparer_manipulation();
    RenduRapide::actif = true;
    QGraphicsRectItem::mousePressEvent(event);
}

void HandleItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Only update_handles_pos places a handle: the framework must not move it.
    element_->handle_move(pos_key, mapToParent(event->pos()));
}

void HandleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    RenduRapide::actif = false;
    element_->fin_redimension();
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void HandleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (sur_imprimante(painter))
        return;
    if (element_->fraichement_colle) {
        painter->setPen(QPen(QColor(QLatin1String(COULEUR_COLLE)), 2));
        painter->setBrush(brush());
    } else if (element_->isSelected()) {
        const QColor choisie{QLatin1String(COULEUR_CHOISIE)};
        painter->setPen(QPen(choisie, 2));
        painter->setBrush(choisie);
    } else {
        QGraphicsRectItem::paint(painter, option, widget);
        return;
    }
    painter->drawRect(rect());
}
