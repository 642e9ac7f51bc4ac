/*
 * Draws one sheet of paper as a scene item: a shadow, a fill and a border, with a "Page n" label
 * above the sheet that is left out of printed output. On a printer it paints only a plain white
 * rectangle. On screen it asks pile_elements for the pixels that opaque elements already cover in
 * the current frame and fills only the rest. When no frame answers, it fills the whole rectangle.
 * The bounding rectangle grows by the shadow's margin while the shape stays the bare sheet, so hit
 * tests ignore the shadow.
 */
#include "paper_item.h"

#include "app/config.h"
#include "app/theme.h"
#include "workshop/graphics_items.h"
#include "workshop/pile_elements.h"

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QPainter>

namespace {

/// The "Page n" label, which stays off paper.
class EtiquettePage : public QGraphicsSimpleTextItem
{
public:
    using QGraphicsSimpleTextItem::QGraphicsSimpleTextItem;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        // The label is drawn only when sur_imprimante is false for this painter, so printed pages
        // carry no page number.
        if (!sur_imprimante(painter))
            QGraphicsSimpleTextItem::paint(painter, option, widget);
    }
};

QColor couleur_papier()
{
    // The colour is read from the configuration on every call; an empty or unparsable value gives
    // an invalid QColor and so the fixed fallback.
    const QColor couleur(config::texte(config::lire("paper_bg")).trimmed());
    return couleur.isValid() ? couleur : QColor(QStringLiteral("#e8e8e8"));
}

} // namespace

PaperItem::PaperItem(double w, double h, int index_initial)
    : QGraphicsRectItem(0, 0, w, h), etiquette_(new EtiquettePage(this))
{
    setPen(QPen(QColor(QLatin1String(theme::BORDER_COL)), 1));
    // Z of -1 keeps sheets below items left at the default Z of 0.
    setZValue(-1);
    QFont police = QApplication::font();
    police.setPointSize(9);
    police.setBold(true);
    etiquette_->setFont(police);
    etiquette_->setBrush(QColor(QLatin1String(theme::ACCENT)));
    // The label sits 20 units above the sheet's top edge, outside its rectangle.
    etiquette_->setPos(0, -20);
    // Sets the label at once, so a sheet made with index 0 reads "Page 1".
    set_index(index_initial);
}

void PaperItem::marquer_deplacement(bool valeur)
{
    // Skips the repaint when nothing changes, since _layout_sheets clears this flag on every sheet
    // each time.
    if (en_deplacement == valeur)
        return;
    en_deplacement = valeur;
    update();
}

void PaperItem::set_index(int valeur)
{
    index = valeur;
    etiquette_->setText(QStringLiteral("Page %1").arg(index + 1));
}

bool PaperItem::is_portrait() const
{
    // A square sheet counts as portrait.
    return rect().height() >= rect().width();
}

QRectF PaperItem::scene_page_rect() const
{
    return mapRectToScene(rect());
}

bool PaperItem::cache_le_bureau() const
{
    // All five tests must hold; a translucent configured colour, a dashed pen or any faded
    // ancestor makes the sheet not hide the desk.
    return isVisible() && effectiveOpacity() >= 1.0 && couleur_papier().alpha() == 255
           && pen().color().alpha() == 255 && pen().style() == Qt::SolidLine;
}

QRectF PaperItem::boundingRect() const
{
    // The shadow is painted outside the rectangle, so the bounding rectangle must include it or
    // its pixels would not be repainted.
    const double marge = OMBRE_ETALEMENT + OMBRE_DECALAGE;
    return rect().adjusted(-marge, -marge, marge, marge);
}

QPainterPath PaperItem::shape() const
{
    QPainterPath chemin;
    chemin.addRect(rect());
    return chemin;
}

// Within a frame of the view, the sheet's fill less the pixels that opaque
// elements cover, which they paint whole over the paper. The pieces keep the
// sheet's own edges, so that its outline pixels are those of the whole fill;
// their other edges fall between pixels.
std::optional<QList<QRectF>> PaperItem::papier_visible(const QPainter *painter) const
{
    const QPaintDevice *ecran = painter->device();
    const QTransform monde = painter->worldTransform();
    // Clipping, rotation, shear or a singular transform give no answer, and paint then fills the
    // whole rectangle.
    if (!scene() || !ecran || painter->hasClipping() || monde.type() > QTransform::TxScale
        || !monde.isInvertible())
        return std::nullopt;
    const QRect zone(0, 0, ecran->width(), ecran->height());
    // The inverted scene transform followed by the world transform takes scene coordinates to
    // device pixels, the form pile_elements expects.
    const std::optional<QRegion> couvert =
        pile_elements::couvert_total(scene(), sceneTransform().inverted() * monde, zone);
    if (!couvert)
        return std::nullopt;
    const QTransform inverse = monde.inverted();
    QList<QRectF> morceaux;
    // The sheet's device rectangle is widened by one pixel each way so that partly covered edge
    // pixels are still filled, then clipped to the device and stripped of covered pixels.
    const QRegion a_remplir = QRegion(monde.mapRect(rect()).toAlignedRect().adjusted(-1, -1, 1, 1) & zone) - *couvert;
    for (const QRect &pixels : a_remplir) {
        // Mapping back and intersecting with the sheet's rectangle keeps the sheet's own edges
        // exact on the outer pieces.
        const QRectF morceau = inverse.mapRect(QRectF(pixels)) & rect();
        if (!morceau.isEmpty())
            morceaux << morceau;
    }
    return morceaux;
}

void PaperItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (sur_imprimante(painter)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(QStringLiteral("#ffffff")));
        painter->drawRect(rect());
        return;
    }
    peindre_ombre_sous(painter, rect());
    painter->setPen(pen());
    const QColor papier = couleur_papier();
    // The pieces are filled without a pen, and the border is drawn afterwards with no brush;
    // without pieces, one drawRect does fill and border together.
    if (const std::optional<QList<QRectF>> morceaux = papier_visible(painter)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(papier);
        painter->drawRects(*morceaux);
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setBrush(papier);
    }
    painter->drawRect(rect());
    if (en_deplacement) {
        QPen trait(QColor(QLatin1String(COULEUR_COLLE)), 3);
        // A cosmetic pen stays 3 device pixels wide at any zoom.
        trait.setCosmetic(true);
        painter->setPen(trait);
        painter->setBrush(QColor(255, 59, 48, 80));
        painter->drawRect(rect());
    }
}
