#include "bornes_ecran.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace bornes_ecran {

QRect dans_la_zone(const QRect &fenetre, const QRect &zone, const QSize &minimum)
{
    if (!zone.isValid())
        return fenetre;
    const QSize taille(std::max(minimum.width(), std::min(fenetre.width(), zone.width())),
                       std::max(minimum.height(), std::min(fenetre.height(), zone.height())));
    // What cannot fit keeps its top-left corner, and so its title bar, on screen.
    const int x = std::max(zone.left(), std::min(fenetre.x(), zone.right() + 1 - taille.width()));
    const int y = std::max(zone.top(), std::min(fenetre.y(), zone.bottom() + 1 - taille.height()));
    return {QPoint(x, y), taille};
}

void ramener(QWidget *fenetre)
{
    if (!fenetre || fenetre->isMaximized() || fenetre->isFullScreen())
        return;
    const QScreen *ecran = fenetre->screen();
    if (!ecran)
        return;
    const QRect avant = fenetre->geometry();
    const QRect apres = dans_la_zone(avant, ecran->availableGeometry(), fenetre->minimumSize());
    if (apres != avant)
        fenetre->setGeometry(apres);
}

void poser(QApplication *app)
{
    if (!app || app->findChild<BornesEcran *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new BornesEcran(app));
}

BornesEcran::BornesEcran(QObject *parent) : QObject(parent) {}

bool BornesEcran::eventFilter(QObject *objet, QEvent *event)
{
    if (event->type() != QEvent::Show || !objet->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(objet);
    // Menus, tool tips and combo lists place themselves.
    if (widget->isWindow() && !(widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip))
        ramener(widget);
    return false;
}

} // namespace bornes_ecran
