#include "editor_view.h"

#include "app/theme.h"
#include "workshop/copies_ecran.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"
#include "workshop/resizable_pixmap_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

EditorView::EditorView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setDragMode(NoDrag);
    scene->setBackgroundBrush(Qt::NoBrush);
    // A plain colour scrolls with nothing: the framework's smart updates suffice.
    setViewportUpdateMode(SmartViewportUpdate);
    setOptimizationFlags(DontSavePainterState | DontAdjustForAntialiasing);
    // drawBackground covers the whole viewport: no fill of the palette beforehand.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    rendu_fin_.setSingleShot(true);
    rendu_fin_.setInterval(DELAI_RENDU_FIN);
    connect(&rendu_fin_, &QTimer::timeout, this, &EditorView::rendu_fin);
    // Screen copies built off the interface thread are shown as they arrive.
    connect(&CopiesEcran::instance(), &CopiesEcran::copie_prete, viewport(),
            qOverload<>(&QWidget::update));
}

void EditorView::debut_rendu_rapide()
{
    RenduRapide::actif = true;
    rendu_fin_.stop();
}

void EditorView::programmer_rendu_fin()
{
    rendu_fin_.start();
}

void EditorView::rendu_fin()
{
    RenduRapide::actif = false;
    viewport()->update();
}

void EditorView::rafraichir_fond()
{
    viewport()->update();
}

int EditorView::pourcentage(double zoom)
{
    return int(std::nearbyint(zoom * 100));
}

void EditorView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const double actuel = transform().m11();
    const double visee =
        std::clamp(delta > 0 ? actuel * ZOOM_STEP : actuel / ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
    if (std::abs(visee - actuel) > 1e-9) {
        debut_rendu_rapide();
        const ViewportAnchor ancre = transformationAnchor();
        setTransformationAnchor(AnchorUnderMouse);
        scale(visee / actuel, visee / actuel);
        setTransformationAnchor(ancre);
        emit zoomChanged(pourcentage(visee));
        programmer_rendu_fin();
    }
    event->accept();
}

void EditorView::drawBackground(QPainter *painter, const QRectF &)
{
    painter->save();
    painter->resetTransform();
    painter->fillRect(viewport()->rect(), QColor(QLatin1String(theme::SCENE_BG)));
    painter->restore();
}

void EditorView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QGraphicsItem *item = itemAt(event->position().toPoint());
        if (item && (item->type() == ResizablePixmapItem::Type || item->type() == HandleItem::Type))
            debut_rendu_rapide();
    }
    QGraphicsView::mousePressEvent(event);
}

void EditorView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        programmer_rendu_fin();
}
