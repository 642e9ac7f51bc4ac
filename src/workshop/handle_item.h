#pragma once

#include <QBrush>
#include <QRegion>
#include <QGraphicsRectItem>
#include <QString>

class ResizablePixmapItem;

/// One of the eight resize handles of an element. Its element paints it, right
/// after its own picture: eight items fewer for the view to walk per element.
class HandleItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 3 };

    HandleItem(const QString &pos_key, ResizablePixmapItem *parent);
    ~HandleItem() override { --en_vie; }
    int type() const override { return Type; }

    static Qt::CursorShape curseur_pour(const QString &cle);
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    /// Border and fill of an element's handles, by its state.
    struct Couleurs {
        QBrush bord;
        QBrush fond;
    };
    static Couleurs couleurs(const ResizablePixmapItem &element);
    /// Paints a handle's square centred on `centre`, a point of the painter's coordinates.
    static void peindre_carre(QPainter *painter, const QPointF &centre, const Couleurs &couleurs);
    /// Paints the squares centred on `centres` (at most eight), as peindre_carre
    /// one after the other would; with `apparent` (device pixels), only those
    /// that have a pixel in it.
    static void peindre_carres(QPainter *painter, const QPointF *centres, int nombre,
                               const Couleurs &couleurs, const QRegion *apparent = nullptr);
    /// How far the squares reach out of the element's rectangle, border included.
    static constexpr double DEBORD = 7;

    const QString pos_key;
    /// Handles alive in the process (interface thread only): a leak shows here.
    static inline int en_vie = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    ResizablePixmapItem *element_;
};
