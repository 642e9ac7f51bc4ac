#pragma once

#include <QGraphicsRectItem>
#include <QString>

class ResizablePixmapItem;

/// One of the eight resize handles of an element.
class HandleItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 3 };

    HandleItem(const QString &pos_key, ResizablePixmapItem *parent);
    ~HandleItem() override { --en_vie; }
    int type() const override { return Type; }

    static Qt::CursorShape curseur_pour(const QString &cle);
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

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
