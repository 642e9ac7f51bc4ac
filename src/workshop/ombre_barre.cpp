/*
 * Paints a dark strip that fades downward just below a bar widget, as a child of the parent. Every
 * resize, move, show or layout request seen on the bar or the parent moves the strip back under
 * the bar.
 */
#include "ombre_barre.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

OmbreBarre::OmbreBarre(QWidget *barre, QWidget *parent) : QWidget(parent), barre_(barre)
{
    // Clicks pass through to whatever lies beneath the shadow.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    barre->installEventFilter(this);
    parent->installEventFilter(this);
    placer();
    show();
}

void OmbreBarre::placer()
{
    // barre_ is a QPointer, so it becomes null once the bar is deleted.
    if (!barre_ || !parentWidget())
        return;
    const QPoint coin = barre_->mapTo(parentWidget(), QPoint(0, barre_->height()));
    setGeometry(coin.x(), coin.y(), barre_->width(), HAUTEUR);
    raise();
}

bool OmbreBarre::eventFilter(QObject *objet, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        placer();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(objet, event);
}

void OmbreBarre::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient degrade(0, 0, 0, height());
    // Alpha is NOIR at the top, a third of that at 35 % of the height, and zero at the bottom.
    degrade.setColorAt(0.0, QColor(0, 0, 0, NOIR));
    degrade.setColorAt(0.35, QColor(0, 0, 0, NOIR / 3));
    degrade.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(rect(), degrade);
}
