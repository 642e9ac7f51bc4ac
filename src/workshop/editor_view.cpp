/*
 * Handles input and painting for the workshop's view. A left press is routed by what lies under
 * the pointer. On the desk, a sheet or a page label, it starts a rubber band (with Ctrl), a sheet
 * drag (when there are at least two sheets) or a pan. On an element, it goes to the scene and
 * marks a manipulation. Each gesture lives in its own optional member, and move and release test
 * them in the same order. Gestures switch RenduRapide to fast rendering, and a single-shot timer
 * brings fine rendering back DELAI_RENDU_FIN ms after they end. drawBackground opens each frame's
 * pile_elements pass and paints the desk where sheets don't hide it; drawForeground closes the
 * pass.
 */
#include "editor_view.h"

#include "workshop/copies_ecran.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"
#include "workshop/paper_item.h"
#include "workshop/pile_elements.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

int trajet(const QPoint &de, const QPoint &a)
{
    // Manhattan distance in viewport pixels: a move of (1, 2) is 3, still a click under
    // SEUIL_CLIC; a move of (3, 2) is 5, no longer one.
    return std::abs(a.x() - de.x()) + std::abs(a.y() - de.y());
}

} // namespace

ResizablePixmapItem *EditorView::comme_element(QGraphicsItem *item)
{
    // The type is checked before the cast, so handles, sheets and labels yield null.
    return item && item->type() == ResizablePixmapItem::Type
               ? static_cast<ResizablePixmapItem *>(item)
               : nullptr;
}

EditorView::EditorView(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent), bande_(new QRubberBand(QRubberBand::Rectangle, viewport()))
{
    setDragMode(NoDrag);
    scene->setBackgroundBrush(Qt::NoBrush);
    // Chosen from the desk setting in force now; rafraichir_fond chooses again when that setting
    // changes.
    choisir_mode_mise_a_jour();
    setOptimizationFlags(DontSavePainterState | DontAdjustForAntialiasing);
    // drawBackground covers the whole viewport: no fill of the palette beforehand.
    viewport()->setAutoFillBackground(false);
    // Qt then skips erasing before each paint, so every pixel must come from drawBackground or the
    // items.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    bande_->hide();

    // Each programmer_rendu_fin restarts this timer, so a burst of gestures leads to a single fine
    // rendering after the last one.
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
    // Stopping the timer keeps a fine rendering scheduled earlier from firing in the middle of
    // this gesture.
    rendu_fin_.stop();
}

void EditorView::programmer_rendu_fin()
{
    rendu_fin_.start();
}

void EditorView::rendu_fin()
{
    RenduRapide::actif = false;
    // The repaint now uses fine rendering, since the flag has been cleared.
    viewport()->update();
}

void EditorView::choisir_mode_mise_a_jour()
{
    // A background fixed to the viewport must be repainted whole at every scroll;
    // a plain colour keeps the framework's cheaper smart updates.
    setViewportUpdateMode(FondBureau::fixe_a_la_vue() ? FullViewportUpdate : SmartViewportUpdate);
}

void EditorView::rafraichir_fond()
{
    // The cache is dropped first, so the next paint reloads and recomposes the desk with the new
    // settings.
    fond_.oublier();
    choisir_mode_mise_a_jour();
    viewport()->update();
}

int EditorView::pourcentage(double zoom)
{
    // Example: two zoom steps give 1.15² ≈ 1.3225, shown as 132.
    return int(std::nearbyint(zoom * 100));
}

void EditorView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement keeps the default scrolling.
    if (delta == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // m11 is the horizontal scale; the wheel always scales both axes alike, so it stands for the
    // zoom.
    const double actuel = transform().m11();
    // One notch multiplies or divides by ZOOM_STEP within ZOOM_MIN..ZOOM_MAX: from 3.9, zooming in
    // gives 4.0 rather than 4.485.
    const double visee =
        std::clamp(delta > 0 ? actuel * ZOOM_STEP : actuel / ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
    // At a limit the target equals the current zoom: nothing scales and no signal is sent, but the
    // event is still accepted so the view does not scroll.
    if (std::abs(visee - actuel) > 1e-9) {
        debut_rendu_rapide();
        const ViewportAnchor ancre = transformationAnchor();
        // While scaling, the scene point under the cursor stays put; the previous anchor comes
        // back for other transforms.
        setTransformationAnchor(AnchorUnderMouse);
        // scale multiplies the current transform, hence the ratio of target to current.
        scale(visee / actuel, visee / actuel);
        setTransformationAnchor(ancre);
        emit zoomChanged(pourcentage(visee));
        programmer_rendu_fin();
    }
    event->accept();
}

void EditorView::drawBackground(QPainter *painter, const QRectF &)
{
    // The items of this frame are painted next; nothing moves meanwhile.
    pile_elements::debut_image(scene(), viewportTransform(), viewport()->rect());
    painter->save();
    // The desk is painted in viewport pixels, not scene coordinates.
    painter->resetTransform();
    // Close up, the sheets fill the view: the desk under them is not drawn.
    std::optional<QRegion> bureau;
    // Only a paint of the viewport itself, with a host set, cuts out the sheets. On any other
    // device bureau stays empty and the whole background is painted.
    if (hote && painter->device() == viewport()) {
        bureau = QRegion(viewport()->rect());
        for (const PaperItem *feuille : std::as_const(hote->papers))
            if (feuille->cache_le_bureau())
                *bureau -= pile_elements::pixels_couverts(
                    viewportTransform().mapRect(feuille->scene_page_rect()));
    }
    // Composed for the viewport without its scroll bars: they come and go with
    // the zoom, and composing the desk picture again would stall the zoom.
    fond_.peindre(painter, maximumViewportSize(), bureau);
    painter->restore();
}

void EditorView::drawForeground(QPainter *painter, const QRectF &rect)
{
    // This closes the frame opened by debut_image.
    pile_elements::fin_image();
    QGraphicsView::drawForeground(painter, rect);
    // trait_ is set only while a sheet drag is past its threshold.
    if (!trait_)
        return;
    QPen trait(QColor(QLatin1String(COULEUR_INSERTION)), 4);
    // Cosmetic: 4 pixels wide at any zoom.
    trait.setCosmetic(true);
    trait.setCapStyle(Qt::RoundCap);
    painter->save();
    painter->setPen(trait);
    painter->drawLine(*trait_);
    painter->restore();
}

// ---- Pointer gestures ----

bool EditorView::zone_de_deplacement(const QPoint &ici) const
{
    const QGraphicsItem *dessus = itemAt(ici);
    // An empty spot, a sheet or a simple text item allows panning; an element or a handle on top
    // does not.
    return !dessus || dessus->type() == PaperItem::Type
           || dessus->type() == QGraphicsSimpleTextItem::Type;
}

ResizablePixmapItem *EditorView::element_sous(const QPoint &ici) const
{
    // items(ici) lists the topmost item first, so this finds the highest element under the point
    // even when a handle lies above it.
    for (QGraphicsItem *item : items(ici))
        if (ResizablePixmapItem *element = comme_element(item))
            return element;
    return nullptr;
}

PaperItem *EditorView::feuille_sous(const QPoint &ici) const
{
    for (QGraphicsItem *item : items(ici))
        if (item->type() == PaperItem::Type)
            return static_cast<PaperItem *>(item);
    return nullptr;
}

void EditorView::_assurer_place()
{
    // The part of the scene shown now.
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    if (visible.isEmpty())
        return;
    // The margin is the larger visible side, added all round: an 800 × 600 view asks for 2400 ×
    // 2200.
    const double marge = std::max(visible.width(), visible.height());
    const QRectF voulu = visible.adjusted(-marge, -marge, marge, marge);
    // The scene rectangle only ever grows here.
    if (sceneRect().contains(voulu))
        return;
    scene()->setSceneRect(sceneRect().united(voulu));
    // The framework keeps the scroll values, not what they showed: no jump.
    centerOn(visible.center());
}

void EditorView::mousePressEvent(QMouseEvent *event)
{
    const QPoint ici = event->position().toPoint();
    // The middle button always pans, whatever lies under it.
    if (event->button() == Qt::MiddleButton) {
        debut_deplacement(ici);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && zone_de_deplacement(ici)) {
        if (event->modifiers() & Qt::ControlModifier) {
            ancre_bande_ = ici;
            bande_->setGeometry(QRect(ici, QSize()));
            bande_->show();
        } else if (PaperItem *feuille = feuille_sous(ici); feuille && hote && hote->papers.size() >= 2) {
            geste_feuille_ = GesteFeuille{ici, feuille, false, std::nullopt};
        } else {
            debut_deplacement(ici);
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // manipulation_commencee is emitted once per press; fin_manipulation clears the flag on
        // release or when the window loses activation.
        debut_rendu_rapide();
        if (!manipulation_) {
            emit manipulation_commencee();
            manipulation_ = true;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void EditorView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint ici = event->position().toPoint();
    // At most one of these gestures is under way for a press, and the release tests them in the
    // same order.
    if (geste_feuille_) {
        suite_geste_feuille(ici);
    } else if (pan_dernier_) {
        const QPoint ecart = ici - *pan_dernier_;
        // The scroll bars move against the pointer, so the content follows the hand.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - ecart.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - ecart.y());
        pan_dernier_ = ici;
    } else if (ancre_bande_) {
        bande_->setGeometry(QRect(*ancre_bande_, ici).normalized());
    } else {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void EditorView::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton bouton = event->button();
    if (geste_feuille_ && bouton == Qt::LeftButton) {
        fin_geste_feuille();
    } else if (pan_dernier_ && (bouton == Qt::LeftButton || bouton == Qt::MiddleButton)) {
        fin_deplacement(bouton);
    } else if (ancre_bande_ && bouton == Qt::LeftButton) {
        fin_bande();
    } else {
        QGraphicsView::mouseReleaseEvent(event);
        // The scene handles the release first; then fine rendering is scheduled and the
        // manipulation ends.
        if (bouton == Qt::LeftButton) {
            programmer_rendu_fin();
            fin_manipulation();
        }
        return;
    }
    event->accept();
}

void EditorView::fin_manipulation()
{
    if (!manipulation_)
        return;
    manipulation_ = false;
    emit manipulation_finie();
}

void EditorView::changeEvent(QEvent *event)
{
    // A modal window opened during a drag takes its release away.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        fin_manipulation();
    QGraphicsView::changeEvent(event);
}

void EditorView::debut_deplacement(const QPoint &ici)
{
    pan_depart_ = ici;
    pan_dernier_ = ici;
    // The scene is widened before panning so the scroll bars have room in every direction.
    _assurer_place();
    viewport()->setCursor(Qt::ClosedHandCursor);
    debut_rendu_rapide();
}

void EditorView::fin_deplacement(Qt::MouseButton bouton)
{
    // Travel from press to last move under SEUIL_CLIC counts as a click; only a left click clears
    // the selection, a middle click does not.
    const bool clic = trajet(*pan_depart_, *pan_dernier_) < SEUIL_CLIC;
    pan_depart_.reset();
    pan_dernier_.reset();
    viewport()->unsetCursor();
    programmer_rendu_fin();
    if (clic && bouton == Qt::LeftButton)
        scene()->clearSelection();
}

void EditorView::suite_geste_feuille(const QPoint &ici)
{
    GesteFeuille &geste = *geste_feuille_;
    // Below the threshold nothing moves, and the release counts as a click.
    if (!geste.seuil_passe && trajet(geste.depart, ici) >= SEUIL_CLIC) {
        geste.seuil_passe = true;
        geste.feuille->marquer_deplacement(true);
        viewport()->setCursor(Qt::SizeHorCursor);
        debut_rendu_rapide();
    }
    if (!geste.seuil_passe)
        return;
    // The insertion rank comes from the pointer's scene x; the viewport repaints only when the
    // rank or the line changes.
    const int rang = hote->feuille_index_insertion(mapToScene(ici).x());
    const std::optional<QLineF> trait = hote->trait_insertion(rang);
    if (geste.rang != rang || trait_ != trait) {
        geste.rang = rang;
        trait_ = trait;
        viewport()->update();
    }
}

void EditorView::fin_geste_feuille()
{
    // Any rebuild of the row has ended the gesture already: the sheet is alive.
    const GesteFeuille geste = *geste_feuille_;
    geste_feuille_.reset();
    trait_.reset();
    geste.feuille->marquer_deplacement(false);
    viewport()->unsetCursor();
    viewport()->update();
    // The sheet moves only past the threshold with a rank known; a short press on a sheet clears
    // the selection instead.
    if (geste.seuil_passe && geste.rang) {
        programmer_rendu_fin();
        hote->deplacer_feuille(geste.feuille->index, *geste.rang);
    } else {
        scene()->clearSelection();
    }
}

void EditorView::abandonner_geste_feuille()
{
    if (!geste_feuille_)
        return;
    // The sheet may be deleted already: it is not touched. The rest of the
    // press, to its release, goes to nothing.
    const bool seuil_passe = geste_feuille_->seuil_passe;
    geste_feuille_.reset();
    trait_.reset();
    viewport()->unsetCursor();
    viewport()->update();
    if (seuil_passe)
        programmer_rendu_fin();
}

void EditorView::fin_bande()
{
    bande_->hide();
    // The band is mapped to the scene; every element whose shape it touches joins the current
    // selection.
    const QRectF zone = mapToScene(bande_->geometry()).boundingRect();
    for (QGraphicsItem *item : scene()->items(zone, Qt::IntersectsItemShape))
        if (ResizablePixmapItem *element = comme_element(item))
            element->setSelected(true);
    ancre_bande_.reset();
}

// ---- Keyboard ----

void EditorView::keyPressEvent(QKeyEvent *event)
{
    // Delete and Backspace are handled before any shortcut.
    if (_supprimer_au_clavier(event))
        return;
    // Only Ctrl alone counts; with Shift added, the key goes to the default handling.
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_A:
            // Select all covers elements only, not sheets or labels.
            scene()->clearSelection();
            for (QGraphicsItem *item : scene()->items())
                if (ResizablePixmapItem *element = comme_element(item))
                    element->setSelected(true);
            event->accept();
            return;
        case Qt::Key_C:
            // Ctrl+C with nothing selected leaves the earlier copies in place.
            if (const auto choisis = elements_choisis(); !choisis.isEmpty())
                _do_copy(choisis);
            event->accept();
            return;
        case Qt::Key_V:
            _do_paste();
            event->accept();
            return;
        default:
            break;
        }
    }
    QGraphicsView::keyPressEvent(event);
}
