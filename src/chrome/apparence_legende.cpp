// System captions: the windows Qt builds with the system frame (message boxes,
// file and colour dialogs) ask the window manager for the title-bar colour.

#include "apparence.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#ifdef Q_OS_WIN
#include "chrome/apparence_win.h"
#endif

namespace apparence {
namespace {

/// The red, green and blue channels of "#rrggbb", or false.
bool canaux(const QString &hexa, int &r, int &g, int &b)
{
    QString h = hexa.trimmed();
    if (h.startsWith(QLatin1Char('#')))
        h.remove(0, 1);
    if (h.size() < 6)
        return false;
    bool ok_r = false, ok_g = false, ok_b = false;
    r = h.mid(0, 2).toInt(&ok_r, 16);
    g = h.mid(2, 2).toInt(&ok_g, 16);
    b = h.mid(4, 2).toInt(&ok_b, 16);
    return ok_r && ok_g && ok_b;
}

#ifdef Q_OS_WIN
/// Colours every window as it is first shown; never consumes an event.
class Poseur : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !objet->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(objet);
        if (widget->isWindow())
            appliquer_titlebar(widget);
        return false;
    }
};
#endif

} // namespace

bool colorer_legende(const QString &couleur, const PoseAttribut &poser)
{
    const bool clair = _clair(couleur);
    // Sent whatever follows: a system that refuses colours still shows a matching caption.
    poser(_DWMWA_MODE_SOMBRE, clair ? 0 : 1);
    int r = 0, g = 0, b = 0;
    if (!canaux(couleur, r, g, b))
        return false;
    if (!poser(_DWMWA_COULEUR_FOND, b * 65536 + g * 256 + r))
        return false;
    poser(_DWMWA_COULEUR_TEXTE, clair ? 0 : 16777215);
    return true;
}

bool appliquer_titlebar(QWidget *fenetre)
{
#ifdef Q_OS_WIN
    if (!fenetre)
        return false;
    void *hwnd = reinterpret_cast<void *>(fenetre->winId());
    if (!hwnd)
        return false;
    return colorer_legende(couleur_titlebar(), [hwnd](int attribut, int valeur) {
        return apparence_win::_poser(hwnd, attribut, valeur);
    });
#else
    Q_UNUSED(fenetre);
    return false;
#endif
}

void installer(QApplication *app)
{
#ifdef Q_OS_WIN
    static bool installe = false;
    if (!app || installe)
        return;
    installe = true;
    app->installEventFilter(new Poseur(app));
#else
    Q_UNUSED(app);
#endif
}

void reappliquer_titlebar()
{
#ifdef Q_OS_WIN
    for (QWidget *fenetre : QApplication::topLevelWidgets())
        if (fenetre->isVisible())
            appliquer_titlebar(fenetre);
#endif
}

} // namespace apparence
