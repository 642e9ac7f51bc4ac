#include "theme.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTextLayout>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QPolygonF>
#include <QStyleOption>

#include <algorithm>

namespace theme {
namespace {

QString construire_style()
{
    QString s = QStringLiteral(R"(
QMainWindow { background: %BG_WIN%; }
QDialog { background: %BG_WIN%; color: %FG%; }
QWidget { background: %BG_WIN%; color: %FG%; }
QMenuBar { background: %TOOLBAR_BG%; color: %FG_DISCRET%; border: none; }
QMenuBar::item { background: transparent; padding: 4px 8px; }
QMenuBar::item:selected { color: %FG%; background: #1a1a2e; }
QMenu { background: %BG_MENU%; color: %FG%; border: 1px solid %BORDER_COL%; }
QMenu::item { padding: 6px 24px; }
QMenu::item:selected { background: %SEL_BG%; color: %ACCENT%; }
QMenu::separator { height: 1px; background: %BORDER_COL%; margin: 4px 8px; }
QGraphicsView { background: %SCENE_BG%; border: 1px solid %BORDER_COL%; }
QPushButton { background: %BG_BTN%; color: %FG%; border: 1px solid %BD_BTN%; border-radius: 3px; padding: 5px 14px; font-family: "%FONT_UI%"; font-size: 10pt; }
QPushButton:hover { background: %BG_BTN_HOV%; color: %ACCENT%; border-color: %ACCENT%; }
QPushButton:pressed { background: %BG_BTN_PRS%; }
QLineEdit { background: %BG_EDITOR%; color: %FG%; border: 1px solid %BORDER_COL%; border-radius: 3px; padding: 4px 8px; font-family: "%FONT_UI%"; font-size: 9pt; }
QScrollBar:vertical { background: %SCROLL_BG%; width: 14px; border: none; }
QScrollBar::handle:vertical { background: %SCROLL_FG%; min-height: 30px; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #666677; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar:horizontal { background: %SCROLL_BG%; height: 14px; border: none; }
QScrollBar::handle:horizontal { background: %SCROLL_FG%; min-width: 30px; border-radius: 3px; margin: 2px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
QLabel { color: %FG%; font-family: "%FONT_UI%"; }
QPushButton:disabled { background: #16181f; color: %FG_GRISE%; border-color: #33364a; }
QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { color: %FG_GRISE%; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: %FG_GRISE%; }
QMenu::item:disabled { color: %FG_GRISE%; }
QMenu::item:disabled:selected { background: %BG_MENU%; color: %FG_GRISE%; }
QCheckBox, QRadioButton { spacing: 9px; }
QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; }
)");
    const std::pair<const char *, const char *> valeurs[] = {
        {"%TOOLBAR_BG%", TOOLBAR_BG}, {"%BG_WIN%", BG_WIN},       {"%BG_MENU%", BG_MENU},
        {"%BG_EDITOR%", BG_EDITOR},   {"%BORDER_COL%", BORDER_COL}, {"%SCROLL_BG%", SCROLL_BG},
        {"%SCROLL_FG%", SCROLL_FG},   {"%FG%", FG},               {"%SEL_BG%", SEL_BG},
        {"%ACCENT%", ACCENT},         {"%BG_BTN_HOV%", BG_BTN_HOV}, {"%BG_BTN_PRS%", BG_BTN_PRS},
        {"%BG_BTN%", BG_BTN},         {"%BD_BTN%", BD_BTN},       {"%SCENE_BG%", SCENE_BG},
        {"%FONT_UI%", FONT_UI},       {"%FG_GRISE%", FG_GRISE},   {"%FG2%", FG2},
        {"%FG_DISCRET%", FG_DISCRET},
    };
    for (const auto &[nom, valeur] : valeurs)
        s.replace(QLatin1String(nom), QLatin1String(valeur));
    return s.trimmed();
}

} // namespace

const QString STYLE = construire_style();

QPalette palette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(BG_WIN));
    p.setColor(QPalette::WindowText, QColor(FG));
    p.setColor(QPalette::Base, QColor(BG_EDITOR));
    p.setColor(QPalette::Text, QColor(FG));
    p.setColor(QPalette::Button, QColor(TOOLBAR_BG));
    p.setColor(QPalette::ButtonText, QColor(FG));
    p.setColor(QPalette::Highlight, QColor(ACCENT));
    p.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#ffffff")));
    p.setColor(QPalette::ToolTipBase, QColor(QStringLiteral("#1c1c2c")));
    p.setColor(QPalette::ToolTipText, QColor(FG));
    return p;
}

namespace {

/// A 14 × 14 box (a disc for a radio button) within `rect`, coloured by its state; a
/// tick, a dot or a dash (neither on nor off) on top.
void dessiner_indicateur(QPainter *peintre, const QRect &rect, QStyle::State etat, bool rond)
{
    const bool actif = etat & QStyle::State_Enabled;
    const bool coche = etat & QStyle::State_On;
    const bool entre_deux = etat & QStyle::State_NoChange;
    const bool marque = coche || entre_deux;
    const char *fond = !actif ? (marque ? INDIC_FOND_COCHE_GRISE : INDIC_FOND_GRISE)
                              : (marque ? INDIC_FOND_COCHE : INDIC_FOND);
    const char *bord = !actif ? (marque ? INDIC_BORD_COCHE_GRISE : FG2)
                       : marque ? INDIC_BORD_COCHE
                       : (etat & QStyle::State_MouseOver) ? FG
                                                           : BD_BTN;
    const int cote = std::min({rect.width(), rect.height(), COTE_INDICATEUR});
    const QRectF boite(rect.x() + (rect.width() - cote) / 2.0, rect.y() + (rect.height() - cote) / 2.0, cote, cote);

    peintre->save();
    peintre->setRenderHint(QPainter::Antialiasing, true);
    peintre->setPen(QPen(QColor(QLatin1String(bord)), 1.0));
    peintre->setBrush(QColor(QLatin1String(fond)));
    const QRectF contour = boite.adjusted(0.5, 0.5, -0.5, -0.5);
    if (rond)
        peintre->drawEllipse(contour);
    else
        peintre->drawRoundedRect(contour, 3, 3);
    if (marque) {
        const QColor couleur(QLatin1String(actif ? MARQUE : MARQUE_GRISEE));
        const double u = cote / 14.0;
        const QPointF o = boite.topLeft();
        if (rond) {
            peintre->setPen(Qt::NoPen);
            peintre->setBrush(couleur);
            peintre->drawEllipse(boite.center(), 3 * u, 3 * u);
        } else {
            QPen trait(couleur, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            peintre->setPen(trait);
            peintre->setBrush(Qt::NoBrush);
            if (coche)
                peintre->drawPolyline(QPolygonF{o + QPointF(3.5 * u, 7.2 * u), o + QPointF(6 * u, 9.8 * u),
                                                o + QPointF(10.6 * u, 4.2 * u)});
            else
                peintre->drawLine(o + QPointF(4 * u, 7 * u), o + QPointF(10 * u, 7 * u));
        }
    }
    peintre->restore();
}

class StyleVelinor : public QProxyStyle
{
public:
    StyleVelinor() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *peintre,
                       const QWidget *widget) const override
    {
        if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)
            dessiner_indicateur(peintre, option->rect, option->state, element == PE_IndicatorRadioButton);
        else
            QProxyStyle::drawPrimitive(element, option, peintre, widget);
    }

    void drawItemText(QPainter *peintre, const QRect &rect, int alignement, const QPalette &palette,
                      bool actif, const QString &texte, QPalette::ColorRole role) const override
    {
        QProxyStyle::drawItemText(peintre, recentrer(peintre, rect, alignement, texte), alignement,
                                  palette, actif, texte, role);
    }

private:
    /// The rectangle moved so that the text's baseline falls where the
    /// painter's font alone would put it, vertically centred.
    static QRect recentrer(QPainter *peintre, const QRect &rect, int alignement, const QString &texte)
    {
        if (!(alignement & Qt::AlignVCenter) || texte.contains(QLatin1Char('\n')) || texte.isEmpty())
            return rect;
        const QFont police = peintre->font();
        const QFontMetricsF propre(police);
        QTextLayout mise(texte, police, peintre->device());
        mise.beginLayout();
        QTextLine ligne = mise.createLine();
        mise.endLayout();
        if (!ligne.isValid())
            return rect;
        // Where each puts the baseline from the centre of the rectangle.
        const double vraie = ligne.ascent() - ligne.height() / 2;
        const double voulue = propre.ascent() - propre.height() / 2;
        const int decalage = qRound(voulue - vraie);
        return decalage ? rect.translated(0, decalage) : rect;
    }
};

} // namespace

QStyle *style()
{
    return new StyleVelinor;
}

void substituer_police()
{
    if (QFontDatabase::families().contains(QLatin1String(FONT_UI)))
        return;
    QFont::insertSubstitutions(QLatin1String(FONT_UI),
                               {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Noto Color Emoji")});
}

} // namespace theme
