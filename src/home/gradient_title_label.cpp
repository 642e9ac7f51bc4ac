/*
 * Paints one line of text centred in a fixed-height strip, filled by a vertical gradient that
 * stays solid orange over the upper part and fades to fully transparent at the bottom edge.
 */
#include "gradient_title_label.h"

#include "app/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

GradientTitleLabel::GradientTitleLabel(const QString &texte, QWidget *parent)
    : QWidget(parent), texte_(texte)
{
    // Without a translucent background the faded lower letters would show the widget's own fill
    // instead of what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientTitleLabel::paintEvent(QPaintEvent *)
{
    QPainter peintre(this);
    peintre.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QFont police(QLatin1String(theme::FONT_UI), 42, QFont::Black);
    police.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    peintre.setFont(police);

    const QColor orange(QStringLiteral("#e8770a"));
    QColor transparent = orange;
    transparent.setAlpha(0);
    QLinearGradient degrade(0, 0, 0, height());
    degrade.setColorAt(0.0, orange);
    // With the fixed height of 80, the letters stay fully opaque down to y = 44 and fade over the
    // last 36 pixels.
    degrade.setColorAt(0.55, orange);
    degrade.setColorAt(1.0, transparent);

    // The text as a path, so the gradient brush fills the letters.
    const QFontMetricsF mesures(police);
    const QRectF boite = mesures.boundingRect(texte_);
    // Centred by advance, which includes the extra letter spacing of 8, rather than by the ink's
    // bounding width.
    const qreal x = (width() - mesures.horizontalAdvance(texte_)) / 2.0;
    // addText takes a baseline point: the bounding box's height is centred, then the ascent moves
    // from its top down to the baseline.
    const qreal y = (height() - boite.height()) / 2.0 + mesures.ascent();
    QPainterPath chemin;
    chemin.addText(QPointF(x, y), police, texte_);
    peintre.setPen(QPen(Qt::NoPen));
    peintre.setBrush(degrade);
    peintre.drawPath(chemin);
}
