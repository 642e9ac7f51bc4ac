#include "ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTabBar>

#include <algorithm>

namespace ui_helpers {

void add_shadow(QWidget *widget, int blur, const QPoint &offset, int opacity)
{
    auto *ombre = new QGraphicsDropShadowEffect(widget);
    ombre->setBlurRadius(blur);
    ombre->setOffset(offset);
    ombre->setColor(QColor(0, 0, 0, opacity));
    widget->setGraphicsEffect(ombre); // deletes the earlier effect
}

QPixmap disque(const QPixmap &image, const QRectF &cercle)
{
    QPixmap rond(image.size());
    rond.setDevicePixelRatio(image.devicePixelRatio());
    rond.fill(Qt::transparent);
    // A textured fill, not a clip: its edge is antialiased.
    QPainter peintre(&rond);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QBrush(image));
    peintre.drawEllipse(cercle);
    return rond;
}

bool _cliquable(const QObject *objet)
{
    return qobject_cast<const QAbstractButton *>(objet) || qobject_cast<const QTabBar *>(objet)
           || qobject_cast<const QComboBox *>(objet) || qobject_cast<const QSlider *>(objet)
           || qobject_cast<const QAbstractItemView *>(objet);
}

void _poser(QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() != Qt::ArrowCursor)
        return;
    widget->setCursor(Qt::PointingHandCursor);
}

void poser_curseurs(QApplication *app)
{
    if (!app || app->findChild<Curseurs *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new Curseurs(app));
    for (QWidget *widget : QApplication::allWidgets())
        if (_cliquable(widget))
            _poser(widget);
}

Curseurs::Curseurs(QObject *parent) : QObject(parent) {}

bool Curseurs::eventFilter(QObject *objet, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Enter && type != QEvent::MouseMove
        && type != QEvent::Leave && type != QEvent::EnabledChange)
        return false;
    if (!objet->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(objet);
    const bool cliquable = _cliquable(widget);

    switch (type) {
    case QEvent::Polish:
        if (cliquable)
            _poser(widget);
        break;
    case QEvent::EnabledChange:
        if (cliquable)
            _suivre_etat(widget);
        break;
    case QEvent::Enter:
        if (cliquable) {
            if (!widget->isEnabled())
                _preter_pour(widget);
        } else if (widget->isEnabled()) {
            const auto *entree = dynamic_cast<const QEnterEvent *>(event);
            if (entree && _heberge_du_grise(widget)) {
                _pister(widget);
                if (_grisee_sous(widget, entree->position().toPoint()))
                    _preter(widget);
            }
        }
        break;
    case QEvent::MouseMove:
        if (cliquable) {
            if (!widget->isEnabled())
                _preter_pour(widget);
        } else if (pistes_.contains(widget)) {
            const auto *souris = static_cast<const QMouseEvent *>(event);
            if (_grisee_sous(widget, souris->position().toPoint()))
                _preter(widget);
            else
                _rendre(widget);
        }
        break;
    default: // Leave
        if (cliquable) {
            _rendre_pour(widget);
        } else {
            _rendre(widget);
            _depister(widget);
        }
        break;
    }
    return false;
}

void Curseurs::_preter_pour(QWidget *controle)
{
    if (porteurs_.contains(controle))
        return;
    QWidget *porteur = controle->parentWidget();
    while (porteur && !porteur->isEnabled())
        porteur = porteur->parentWidget();
    if (!porteur)
        return;
    surveiller(controle);
    porteurs_.insert(controle, porteur);
    _preter(porteur);
}

void Curseurs::_preter(QWidget *widget)
{
    if (prets_.contains(widget))
        return;
    surveiller(widget);
    prets_.insert(widget, {widget->testAttribute(Qt::WA_SetCursor), widget->cursor().shape()});
    widget->setCursor(Qt::PointingHandCursor);
}

void Curseurs::_rendre(QWidget *widget)
{
    const auto pret = prets_.constFind(widget);
    if (pret == prets_.constEnd())
        return;
    const Pret avant = *pret;
    prets_.erase(pret);
    widget->setCursor(avant.forme);
    if (!avant.avait_le_sien)
        widget->unsetCursor();
}

void Curseurs::_rendre_pour(QWidget *controle)
{
    const QPointer<QWidget> porteur = porteurs_.take(controle);
    if (porteur)
        _rendre(porteur);
}

// A greyed control that keeps a cursor of its own makes Qt clear the
// window's cursor while the pointer is over it, and every later change goes
// the same way: the bare platform cursor until the pointer leaves. Put away,
// its cursor comes from the ancestors, and the hand can be lent at once.
void Curseurs::_suivre_etat(QWidget *controle)
{
    if (!controle->isEnabled()) {
        if (controle->testAttribute(Qt::WA_SetCursor) && !ranges_.contains(controle)) {
            surveiller(controle);
            ranges_.insert(controle, controle->cursor().shape());
            controle->unsetCursor();
        }
        if (controle->underMouse())
            _preter_pour(controle);
        return;
    }
    const auto range = ranges_.constFind(controle);
    if (range != ranges_.constEnd()) {
        const Qt::CursorShape forme = *range;
        ranges_.erase(range);
        controle->setCursor(forme);
    }
    _rendre_pour(controle);
}

QWidget *Curseurs::_grisee_sous(QWidget *conteneur, const QPoint &point) const
{
    for (QWidget *w = conteneur->childAt(point); w && w != conteneur; w = w->parentWidget())
        if (_cliquable(w))
            return w->isEnabled() ? nullptr : w;
    return nullptr;
}

bool Curseurs::_heberge_du_grise(const QWidget *conteneur) const
{
    const QList<QWidget *> descendants = conteneur->findChildren<QWidget *>();
    return std::any_of(descendants.cbegin(), descendants.cend(), [](const QWidget *w) {
        return _cliquable(w) && !w->isEnabled() && w->isVisible();
    });
}

void Curseurs::_pister(QWidget *conteneur)
{
    if (pistes_.contains(conteneur))
        return;
    surveiller(conteneur);
    pistes_.insert(conteneur, conteneur->hasMouseTracking());
    conteneur->setMouseTracking(true);
}

void Curseurs::_depister(QWidget *conteneur)
{
    const auto piste = pistes_.constFind(conteneur);
    if (piste == pistes_.constEnd())
        return;
    const bool avant = *piste;
    pistes_.erase(piste);
    if (!avant)
        conteneur->setMouseTracking(false);
}

void Curseurs::surveiller(QWidget *widget)
{
    if (surveilles_.contains(widget))
        return;
    surveilles_.insert(widget);
    connect(widget, &QObject::destroyed, this, &Curseurs::oublier);
}

void Curseurs::oublier(QObject *objet)
{
    surveilles_.remove(objet);
    prets_.remove(objet);
    pistes_.remove(objet);
    ranges_.remove(objet);
    const QPointer<QWidget> porteur = porteurs_.take(objet);
    // The carrier may be going down with the control (a closing dialog):
    // it gets its cursor back on the next turn, if it is still there.
    if (porteur)
        QMetaObject::invokeMethod(
            this, [this, porteur] { if (porteur) _rendre(porteur); }, Qt::QueuedConnection);
}

} // namespace ui_helpers
