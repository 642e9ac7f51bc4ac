#pragma once

#include <QString>

#include <functional>

class QApplication;
class QWidget;

/// Title-bar colour and message-box font, the two settings that reach
/// beyond what the style sheet alone can do.
namespace apparence {

inline constexpr int MSG_TAILLE_DEFAUT = 10;
inline constexpr int MSG_TAILLE_MIN = 8;
inline constexpr int MSG_TAILLE_MAX = 24;

// Window-manager caption attributes (DwmSetWindowAttribute).
inline constexpr int _DWMWA_MODE_SOMBRE = 20;
inline constexpr int _DWMWA_COULEUR_FOND = 35;
inline constexpr int _DWMWA_COULEUR_TEXTE = 36;

struct PoliceMessages {
    QString famille;
    int taille;
    QString couleur;
};

QString couleur_titlebar();
bool _clair(const QString &hexa);
PoliceMessages police_messages();
QString qss_messages();

/// Sets one caption attribute; true when the system accepted it.
using PoseAttribut = std::function<bool(int attribut, int valeur)>;
/// Dark or light mode, then the colour and, if the colour was accepted, the text colour.
/// True when the system accepted the colour.
bool colorer_legende(const QString &couleur, const PoseAttribut &poser);

/// Colours one window's system caption; false where the system has none to colour.
bool appliquer_titlebar(QWidget *fenetre);
/// Installs the filter that colours every window as it is shown (once).
void installer(QApplication *app);
void reappliquer_titlebar();
/// Sets STYLE followed by the message-box rules on the application.
void appliquer_style(QApplication *app);

} // namespace apparence
