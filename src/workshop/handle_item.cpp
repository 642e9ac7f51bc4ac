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
    if (sur_imprimante(painter))
        return;
    QColor bord(QLatin1String(theme::ACCENT));
    QBrush fond = brush();
    if (element_->fraichement_colle) {
        bord = QColor(QLatin1String(COULEUR_COLLE));
    } else if (element_->isSelected()) {
        bord = QColor(QLatin1String(COULEUR_CHOISIE));
        fond = bord;
    }
    // A square with a 2-unit border centred on its edge, drawn as two fills:
    // a stroked outline costs far more, times eight handles per element.
    const QRectF carre = rect();
    painter->fillRect(carre.adjusted(-1, -1, 1, 1), bord);
    painter->fillRect(carre.adjusted(1, 1, -1, -1), fond);
}
