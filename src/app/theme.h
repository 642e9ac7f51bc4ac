#pragma once

#include <QString>

class QApplication;
class QPalette;
class QStyle;

/// The program's fixed look: named colours, interface font, style sheet.
namespace theme {

inline constexpr const char *TOOLBAR_BG = "#080808";
inline constexpr const char *BG_WIN = "#1C2026";
inline constexpr const char *BG_MENU = "#0c0e12";
inline constexpr const char *BG_EDITOR = "#14171d";
inline constexpr const char *BORDER_COL = "#404050";
inline constexpr const char *SCROLL_BG = "#090b0e";
inline constexpr const char *SCROLL_FG = "#555563";
inline constexpr const char *FG = "#c6cee6";
inline constexpr const char *FG2 = "#3a3e52";
/// Faint text that must still be read: at least 4.5:1 on every dark background of the theme.
inline constexpr const char *FG_DISCRET = "#858ca3";
/// Text of a greyed control: visibly dimmed, still legible.
inline constexpr const char *FG_GRISE = "#5c6278";
inline constexpr const char *SEL_BG = "#1c2855";
inline constexpr const char *ACCENT = "#5070c8";
inline constexpr const char *BG_BTN = "#1c1e28";
inline constexpr const char *BG_BTN_HOV = "#252837";
inline constexpr const char *BG_BTN_PRS = "#14161f";
inline constexpr const char *BD_BTN = "#6a6a80";
inline constexpr const char *SCENE_BG = "#1a1c24";
inline constexpr const char *FONT_UI = "Segoe UI";

/// Check-box and radio-button indicators, drawn by `style()`: a 14 × 14 box (a disc for a
/// radio button) with a 1-pixel border, and a tick (a dot) in `MARQUE` when checked.
inline constexpr int COTE_INDICATEUR = 14;
inline constexpr const char *INDIC_FOND = "#55596a";
inline constexpr const char *INDIC_FOND_COCHE = "#800020";
inline constexpr const char *INDIC_BORD_COCHE = "#b03050";
inline constexpr const char *INDIC_FOND_GRISE = "#2a2d38";
inline constexpr const char *INDIC_FOND_COCHE_GRISE = "#4a1a26";
inline constexpr const char *INDIC_BORD_COCHE_GRISE = "#5a2a36";
inline constexpr const char *MARQUE = "#f6e8ec";
inline constexpr const char *MARQUE_GRISEE = "#8a6a74";

/// The application style sheet.
extern const QString STYLE;

/// The application palette (ten roles).
QPalette palette();

/// Fusion, with two things changed: a line of text is centred by its own
/// font's height, so that a symbol borrowed from a taller fallback font
/// does not lift the whole label above its neighbours'; and the check-box and
/// radio-button indicators are our own (a style sheet can colour a box but
/// draws neither a round radio button nor a tick).
QStyle *style();

/// Makes "Segoe UI" fall back on a sans-serif family the system has.
void substituer_police();

} // namespace theme
