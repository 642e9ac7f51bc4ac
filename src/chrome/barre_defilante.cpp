#include "barre_defilante.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
/// The least width left to a bar: a few buttons' worth.
constexpr int LARGEUR_MINIMALE = 200;
} // namespace

BarreDefilante::BarreDefilante(QWidget *barre, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(barre->objectName() + QStringLiteral("_defilante"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("BarreDefilante, BarreDefilante > QWidget { background: transparent; }"));
    setWidget(barre);
    // Its height follows the scroll bar's comings and goings, and the bar's own height.
    horizontalScrollBar()->installEventFilter(this);
    barre->installEventFilter(this);
}

int BarreDefilante::hauteur() const
{
    int h = widget() ? std::max(widget()->sizeHint().height(), widget()->minimumHeight()) : 0;
    if (horizontalScrollBar()->isVisibleTo(this))
        h += horizontalScrollBar()->sizeHint().height();
    return h;
}

QSize BarreDefilante::sizeHint() const
{
    return {widget() ? widget()->sizeHint().width() : LARGEUR_MINIMALE, hauteur()};
}

QSize BarreDefilante::minimumSizeHint() const
{
    return {LARGEUR_MINIMALE, hauteur()};
}

bool BarreDefilante::eventFilter(QObject *objet, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(objet, event);
}
