#include "barre_defilante.h"

#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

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

QRect BarreDefilante::fenetre_elargie(const QRect &fenetre, int manque, const QRect &ecran)
{
    if (manque <= 0 || ecran.isEmpty())
        return fenetre;
    QRect r = fenetre;
    r.setWidth(std::max(fenetre.width(), std::min(fenetre.width() + manque, ecran.width())));
    if (r.right() > ecran.right())
        r.moveRight(ecran.right());
    if (r.left() < ecran.left())
        r.moveLeft(ecran.left());
    return r;
}

void BarreDefilante::elargir_fenetre()
{
    elargissement_prevu_ = false;
    QWidget *fenetre = window();
    if (!widget() || !fenetre || fenetre == this || !fenetre->isVisible()
        || (fenetre->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const int manque = widget()->sizeHint().width() - viewport()->width();
    const QScreen *ecran = fenetre->screen();
    if (manque <= 0 || !ecran)
        return;
    const QRect voulue = fenetre_elargie(fenetre->geometry(), manque, ecran->availableGeometry());
    if (voulue != fenetre->geometry())
        fenetre->setGeometry(voulue);
}

bool BarreDefilante::eventFilter(QObject *objet, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest)
        updateGeometry();
    // Once the bar's layout has settled: widen the window before any scroll bar stays.
    if (objet == widget() && (type == QEvent::LayoutRequest || type == QEvent::Show) && !elargissement_prevu_) {
        elargissement_prevu_ = true;
        QTimer::singleShot(0, this, &BarreDefilante::elargir_fenetre);
    }
    return QScrollArea::eventFilter(objet, event);
}
