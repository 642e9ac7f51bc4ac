#pragma once

#include <QGraphicsRectItem>
#include <QList>
#include <QRectF>

#include <optional>

class QGraphicsSimpleTextItem;

/// One sheet: the exact rectangle that becomes one printed page.
class PaperItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 1 };

    PaperItem(double w, double h, int index = 0);
    int type() const override { return Type; }

    /// Tints the sheet while it is dragged to another rank.
    void marquer_deplacement(bool valeur = true);
    void set_index(int index);
    bool is_portrait() const;
    /// The rectangle exactly printed, in scene coordinates.
    QRectF scene_page_rect() const;
    QGraphicsSimpleTextItem *etiquette() const { return etiquette_; }

    /// Whether its painting on screen covers every pixel wholly inside its
    /// rectangle with opaque colour, hiding the desk there.
    bool cache_le_bureau() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int index = 0;
    bool en_deplacement = false;
    /// A spreading has laid images on it: one that empties it later takes it out.
    bool remplie_par_repartir = false;

private:
    std::optional<QList<QRectF>> papier_visible(const QPainter *painter) const;

    QGraphicsSimpleTextItem *etiquette_;
};
