#include "molette.h"

#include <QSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace molette {
namespace {

bool est_controle(const QObject *objet)
{
    return qobject_cast<const QComboBox *>(objet) || qobject_cast<const QAbstractSpinBox *>(objet)
           || qobject_cast<const QSlider *>(objet);
}

void sans_focus_molette(QWidget *controle)
{
    if (controle->focusPolicy() == Qt::WheelFocus)
        controle->setFocusPolicy(Qt::StrongFocus);
}

bool a_le_focus(const QWidget *controle)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == controle || controle->isAncestorOf(focus));
}

} // namespace

QWidget *controle_de(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (est_controle(widget))
        return widget;
    QWidget *parent = widget->parentWidget();
    // The text field inside a spin box or an editable combo box.
    if (parent && !widget->isWindow() && (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent)))
        return parent;
    return nullptr;
}

void poser(QApplication *app)
{
    if (!app || app->findChild<GardeMolette *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new GardeMolette(app));
    for (QWidget *widget : QApplication::allWidgets())
        if (est_controle(widget))
            sans_focus_molette(widget);
}

GardeMolette::GardeMolette(QObject *parent) : QObject(parent) {}

bool GardeMolette::eventFilter(QObject *objet, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish)
        return false;
    if (!objet->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(objet);
    if (type == QEvent::Polish) {
        if (est_controle(widget))
            sans_focus_molette(widget);
        return false;
    }
    const QWidget *controle = controle_de(widget);
    if (!controle || a_le_focus(controle))
        return false;
    // Left unaccepted, the wheel goes on to the parents: the page scrolls.
    event->ignore();
    return true;
}

} // namespace molette
