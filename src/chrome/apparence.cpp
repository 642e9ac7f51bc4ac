#include "apparence.h"

#include "app/config.h"
#include "app/theme.h"
#include "chrome/valeurs_style.h"

#include <QApplication>
#include <QWidget>

namespace apparence {
namespace {

QString reglage_ou(const char *cle, const char *defaut)
{
    const QString v = config::texte(config::lire(cle)).trimmed();
    return v.isEmpty() ? QString::fromLatin1(defaut) : v;
}

} // namespace

QString couleur_titlebar()
{
    return reglage_ou("titlebar_color", theme::BG_WIN);
}

bool _clair(const QString &hexa)
{
    QString h = hexa.trimmed();
    if (h.startsWith(QLatin1Char('#')))
        h.remove(0, 1);
    if (h.size() < 6)
        return false;
    bool ok_r = false, ok_g = false, ok_b = false;
    const int r = h.mid(0, 2).toInt(&ok_r, 16);
    const int g = h.mid(2, 2).toInt(&ok_g, 16);
    const int b = h.mid(4, 2).toInt(&ok_b, 16);
    if (!ok_r || !ok_g || !ok_b)
        return false;
    return 0.299 * r + 0.587 * g + 0.114 * b > 140;
}

PoliceMessages police_messages()
{
    // Both go into the application's style sheet: only a family name and a colour pass.
    return {valeurs_style::famille_sure(reglage_ou("msg_font", theme::FONT_UI), theme::FONT_UI),
            config::get_msg_font_size(),
            valeurs_style::couleur_sure(reglage_ou("msg_font_color", theme::FG), theme::FG)};
}

QString qss_messages()
{
    const PoliceMessages p = police_messages();
    const int s = p.taille;
    return QStringLiteral("QMessageBox { font-family: \"%1\"; font-size: %2pt; }\n"
                          "QMessageBox QLabel { font-family: \"%1\"; font-size: %2pt; color: %3; "
                          "background: transparent; }\n"
                          "QMessageBox QPushButton { font-family: \"%1\"; font-size: %4pt; "
                          "min-width: %5px; padding: %6px 14px; }")
        .arg(p.famille)
        .arg(s)
        .arg(p.couleur)
        .arg(std::max(8, s - 1))
        .arg(s * 7)
        .arg(s / 2);
}

void appliquer_style(QApplication *app)
{
    if (!app)
        return;
    app->setStyleSheet(theme::STYLE + QLatin1Char('\n') + qss_messages());
}

} // namespace apparence
