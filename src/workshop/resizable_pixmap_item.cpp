#include "resizable_pixmap_item.h"

#include "app/config.h"
#include "workshop/copies_ecran.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"
#include "workshop/pile_elements.h"
#include "workshop/resolution_impression.h"
#include "workshop/vignettes_differees.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

const char *const CLES_POIGNEES[] = {"top_left",    "top",    "top_right", "left", "right",
                                     "bottom_left", "bottom", "bottom_right"};

int cote_entier(double valeur)
{
    return std::max(1, int(valeur));
}

} // namespace

ResizablePixmapItem::ResizablePixmapItem(const Original &original_)
    : original(original_), rect(0, 0, original_.width(), original_.height()), origine(original_.origine())
{
    setFlags(ItemIsMovable | ItemIsSelectable);
    setTransformationMode(Qt::SmoothTransformation);
    // The images are opaque: hit tests need no mask.
    setShapeMode(BoundingRectShape);
    setCursor(Qt::SizeAllCursor);
    for (const char *cle : CLES_POIGNEES)
        handles.insert(QLatin1String(cle), new HandleItem(QLatin1String(cle), this));
    update_handles_pos();
    signaler_resolution();
}

ResizablePixmapItem::ResizablePixmapItem(const QPixmap &pixmap)
    : ResizablePixmapItem(Original(pixmap.toImage(), origines::lire(pixmap)))
{
    afficher(pixmap);
}

ResizablePixmapItem::~ResizablePixmapItem()
{
    pile_elements::changee();
    if (!_hd_pixmap.isNull())
        CopiesEcran::liberation(this);
    if (vignette_demandee_)
        VignettesDifferees::lacher(this);
}

QPixmap ResizablePixmapItem::_make_preview(const Original &original)
{
    return QPixmap::fromImage(original.reduite(config::PREVIEW_MAX_SIDE));
}

const QPixmap &ResizablePixmapItem::_preview_pixmap()
{
    if (!_apercu_cache)
        _apercu_cache = _make_preview(original);
    return *_apercu_cache;
}

void ResizablePixmapItem::preparer_manipulation()
{
    _preview_pixmap();
}

void ResizablePixmapItem::afficher(const QPixmap &vignette, bool grossiere)
{
    if (vignette_demandee_)
        VignettesDifferees::lacher(this);
    vignette_attendue_ = QSize();
    vignette_demandee_ = false;
    // The handles painted around the picture move with its size.
    prepareGeometryChange();
    setPixmap(vignette);
    vignette_grossiere_ = grossiere;
    rect = QRectF(0, 0, vignette.width(), vignette.height());
    update_handles_pos();
    signaler_resolution();
}

void ResizablePixmapItem::_set_display_size(double max_w, double max_h)
{
    if (original.isNull())
        return;
    if (_apercu_cache) {
        afficher(_apercu_cache->scaled(QSize(int(max_w), int(max_h)), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
        return;
    }
    // Straight from the source at the size shown: a photo's thumbnail needs
    // no whole decoding, and no working copy is kept for it.
    const QSize cible = original.size().scaled(QSize(int(max_w), int(max_h)), Qt::KeepAspectRatio);
    if (vignette_differee())
        attendre_vignette(cible.expandedTo(QSize(1, 1)));
    else
        afficher(QPixmap::fromImage(original.reduite(cible)));
}

bool ResizablePixmapItem::vignette_differee() const
{
    return !original.isNull() && original.apercu().isNull() && !original.decode();
}

void ResizablePixmapItem::attendre_vignette(const QSize &taille)
{
    afficher(VignettesDifferees::papier(taille));
    vignette_attendue_ = taille;
    if (isVisible() && scene())
        update();
}

void ResizablePixmapItem::demander_vignette()
{
    if (!vignette_en_attente() || vignette_demandee_)
        return;
    vignette_demandee_ = true;
    VignettesDifferees::instance().demander(this, original, vignette_attendue_);
}

void ResizablePixmapItem::recevoir_vignette(const QPixmap &vignette)
{
    vignette_demandee_ = false;
    if (!vignette_en_attente())
        return;
    if (vignette.size() == vignette_attendue_)
        afficher(vignette);
    else // could not be made: the paper stays, never kept as a thumbnail
        afficher(pixmap(), true);
    update();
}

void ResizablePixmapItem::reprendre_vignette(const ResizablePixmapItem &modele)
{
    if (modele.vignette_en_attente()) {
        attendre_vignette(modele.vignette_attendue_);
        return;
    }
    afficher(modele.pixmap(), modele.vignette_grossiere_);
}

void ResizablePixmapItem::poser_taille_exacte(double w, double h)
{
    const QSize taille(cote_entier(w), cote_entier(h));
    if (_apercu_cache || original.isNull()) {
        afficher(_preview_pixmap().scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return;
    }
    // Without a gesture under way no working copy is made: the thumbnail
    // comes from the source at its size.
    if (vignette_differee())
        attendre_vignette(taille);
    else
        afficher(QPixmap::fromImage(original.reduite(taille)));
}

QPixmap ResizablePixmapItem::_source_ecran(int largeur_visee)
{
    // Beyond the tiers, the whole original serves, as a copy of its own width.
    int palier = palier_hd(largeur_visee, original.width());
    if (palier == 0)
        palier = original.width();
    if (!_hd_pixmap.isNull())
        CopiesEcran::instance().montree(original, _hd_palier);
    if ((palier == _hd_palier && !_hd_pixmap.isNull()) || RenduRapide::actif)
        return _hd_pixmap;
    // Decoding and scaling a large original take tens of milliseconds: they
    // happen off the interface thread, and the copy held so far serves until
    // the new one arrives.
    const QPixmap copie = CopiesEcran::instance().demander(original, palier);
    if (copie.isNull())
        return _hd_pixmap;
    if (!_hd_pixmap.isNull())
        CopiesEcran::liberation(this);
    _hd_pixmap = copie;
    _hd_palier = palier;
    // Past the copies' budget, one left off screen is taken back.
    CopiesEcran::instance().retenir(this, original, palier, [this] {
        _hd_pixmap = QPixmap();
        _hd_palier = 0;
    });
    return _hd_pixmap;
}

QRectF ResizablePixmapItem::boundingRect() const
{
    const double d = HandleItem::DEBORD;
    return QGraphicsPixmapItem::boundingRect().united(
        QRectF(QPointF(0, 0), rect.size()).adjusted(-d, -d, d, d));
}

QPainterPath ResizablePixmapItem::shape() const
{
    QPainterPath forme;
    forme.addRect(QGraphicsPixmapItem::boundingRect());
    return forme;
}

void ResizablePixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                                QWidget *widget)
{
    if (sur_imprimante(painter)) {
        peindre_image(painter, option, widget, std::nullopt);
        return;
    }
    // Deep in a pile, an element hides wholly under those above: nothing of
    // it is drawn, its handles neither, so a frame costs what shows.
    const std::optional<QRegion> apparent = partie_apparente(painter);
    if (apparent && apparent->isEmpty())
        return;
    // Thumbnail not made yet: asked for now, the paper shows until it arrives.
    // One hidden asks when it shows, so those in sight come first.
    if (vignette_en_attente())
        demander_vignette();
    peindre_image(painter, option, widget, apparent);
    peindre_poignees(painter, apparent);
}

std::optional<QRegion> ResizablePixmapItem::partie_apparente(const QPainter *painter) const
{
    const QPaintDevice *ecran = painter->device();
    if (painter->hasClipping() || !ecran)
        return std::nullopt;
    return partie_visible(painter->worldTransform(), QRect(0, 0, ecran->width(), ecran->height()), true);
}

// Drawn over the picture, as children would be, before any element above.
// Worked out from the rectangle the handles sit on, without visiting them.
void ResizablePixmapItem::peindre_poignees(QPainter *painter, const std::optional<QRegion> &apparent) const
{
    const std::array<QPointF, 8> ancres = ancres_poignees(rect);
    HandleItem::peindre_carres(painter, ancres.data(), int(ancres.size()), HandleItem::couleurs(*this),
                               apparent ? &*apparent : nullptr);
}

void ResizablePixmapItem::peindre_image(QPainter *painter, const QStyleOptionGraphicsItem *option,
                                        QWidget *widget, const std::optional<QRegion> &apparent)
{
    const QRectF cible(0, 0, rect.width(), rect.height());
    if (original.isNull() || cible.isEmpty()) {
        QGraphicsPixmapItem::paint(painter, option, widget);
        return;
    }
    if (sur_imprimante(painter)) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The pixels are held only while this element prints.
        const QImage pixels = original.image();
        painter->drawImage(cible, pixels, QRectF(pixels.rect()));
        return;
    }
    // Close up, elements laid in a cascade hide most of one another: only
    // what shows is drawn, so that a frame costs the viewport, not the pile.
    const QRect image_ecran = painter->worldTransform().mapRect(cible).toAlignedRect();
    const QRegion visible = apparent ? *apparent & image_ecran : QRegion(image_ecran);
    if (!visible.isEmpty()) {
        const double largeur_ecran = std::abs(painter->deviceTransform().mapRect(cible).width());
        QPixmap source = pixmap();
        if (largeur_ecran > source.width() + 1) {
            const QPixmap hd = _source_ecran(int(std::ceil(largeur_ecran - 1e-6)));
            if (hd.width() > source.width())
                source = hd;
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform, !RenduRapide::actif);
        dessiner(painter, source, visible);
    }
    if (option->state & QStyle::State_Selected) {
        QPen trait(QColor(QLatin1String(fraichement_colle ? COULEUR_COLLE : COULEUR_CHOISIE)), 3);
        trait.setCosmetic(true);
        painter->setPen(trait);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cible);
    }
    if (resolution::faible(resolution_impression()))
        resolution::peindre_marqueur(painter, cible);
}

int ResizablePixmapItem::resolution_impression() const
{
    return resolution::ppp(original.size(), rect.size());
}

void ResizablePixmapItem::signaler_resolution()
{
    const int ppp = resolution_impression();
    setToolTip(resolution::faible(ppp) ? resolution::bulle(ppp) : QString());
}

void ResizablePixmapItem::dessiner(QPainter *painter, const QPixmap &source,
                                   const QRegion &visible) const
{
    const QRectF cible(0, 0, rect.width(), rect.height());
    const QRectF depuis(source.rect());
    const QTransform monde = painter->worldTransform();
    if (visible.rectCount() == 1 && visible.boundingRect() == monde.mapRect(cible).toAlignedRect()) {
        painter->drawPixmap(cible, source, depuis);
        return;
    }
    // One clip rectangle at a time, set in pixels: the raster engine then
    // computes the visible pixels only, each exactly as a whole drawing would.
    painter->save();
    for (const QRect &morceau : visible) {
        painter->setWorldTransform(QTransform());
        painter->setClipRect(morceau);
        painter->setWorldTransform(monde);
        painter->drawPixmap(cible, source, depuis);
    }
    painter->restore();
}

bool ResizablePixmapItem::opaque() const
{
    return isVisible() && effectiveOpacity() >= 1.0 && !rect.isEmpty() && !original.isNull()
           && !original.hasAlphaChannel() && !pixmap().hasAlphaChannel();
}

QRegion ResizablePixmapItem::partie_visible(const QTransform &monde, const QRect &ecran,
                                            bool avec_poignees) const
{
    const QRectF cible(QPointF(0, 0), rect.size());
    QRect zone;
    if (avec_poignees) {
        // The squares reach DEBORD units out; the outline is 3 pixels wide
        // whatever the zoom.
        const double d = HandleItem::DEBORD;
        zone = monde.mapRect(cible.adjusted(-d, -d, d, d)).toAlignedRect().adjusted(-2, -2, 2, 2);
    } else {
        zone = monde.mapRect(cible).toAlignedRect();
    }
    QRegion visible = QRegion(zone) & ecran;
    if (!scene() || visible.isEmpty())
        return visible;
    // From scene to painter coordinates: items are only ever translated.
    const QTransform vue = sceneTransform().inverted() * monde;
    // Under one of the same place, everything is painted over, the handles
    // by its own; not a selection outline, which reaches out of the picture.
    if (avec_poignees && !isSelected() && pile_elements::double_au_dessus(this, vue, ecran))
        return {};
    // A view's frame works the pile out once, top to bottom.
    if (const std::optional<QRegion> couvert = pile_elements::couvert_au_dessus(this, vue, ecran))
        return visible - *couvert;
    const QRectF ici = mapRectToScene(rect);
    for (const ResizablePixmapItem *autre : pile_elements::au_dessus(this)) {
        // One that does not overlap this element has no pixel wholly inside it.
        const QRectF la = autre->mapRectToScene(autre->rect);
        if (!la.intersects(ici) || !autre->opaque())
            continue;
        // The pixels wholly inside the element above: each is painted over.
        visible -= pile_elements::pixels_couverts(vue.mapRect(la));
        if (visible.isEmpty())
            break;
    }
    return visible;
}

QVariant ResizablePixmapItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedHasChanged)
        mettre_a_jour_poignees();
    else if (change == ItemSceneHasChanged || change == ItemZValueHasChanged
             || change == ItemParentHasChanged)
        pile_elements::changee();
    return QGraphicsPixmapItem::itemChange(change, value);
}

void ResizablePixmapItem::mettre_a_jour_poignees()
{
    // The element paints them, over an area that holds them.
    update();
}

void ResizablePixmapItem::marquer_colle(bool valeur)
{
    if (fraichement_colle == valeur)
        return;
    fraichement_colle = valeur;
    mettre_a_jour_poignees();
}

void ResizablePixmapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    marquer_colle(false);
    QGraphicsPixmapItem::mousePressEvent(event);
}

void ResizablePixmapItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    marquer_colle(false);
    QGraphicsPixmapItem::mouseMoveEvent(event);
}

std::array<QPointF, 8> ResizablePixmapItem::ancres_poignees(const QRectF &r)
{
    return {r.topLeft(),    QPointF(r.center().x(), r.top()),    r.topRight(),
            QPointF(r.left(), r.center().y()),                   QPointF(r.right(), r.center().y()),
            r.bottomLeft(), QPointF(r.center().x(), r.bottom()), r.bottomRight()};
}

void ResizablePixmapItem::update_handles_pos()
{
    const std::array<QPointF, 8> ancres = ancres_poignees(rect);
    for (int i = 0; i < 8; ++i)
        if (HandleItem *poignee = handles.value(QLatin1String(CLES_POIGNEES[i])))
            poignee->setPos(ancres[i]);
}

void ResizablePixmapItem::handle_move(const QString &key, const QPointF &mouse_pos)
{
    marquer_colle(false);
    const std::optional<QRectF> nouveau =
        rect_redimensionne(rect, key, mouse_pos, original.size());
    if (!nouveau)
        return;
    setPos(mapToParent(nouveau->topLeft()));
    const Qt::TransformationMode mode =
        RenduRapide::actif ? Qt::FastTransformation : Qt::SmoothTransformation;
    // A corner drag on a very flat image may round a side down to nothing.
    afficher(_preview_pixmap().scaled(cote_entier(nouveau->width()), cote_entier(nouveau->height()),
                                      Qt::IgnoreAspectRatio, mode),
             mode == Qt::FastTransformation);
}

void ResizablePixmapItem::fin_redimension()
{
    afficher(_preview_pixmap().scaled(cote_entier(rect.width()), cote_entier(rect.height()),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    update();
}
