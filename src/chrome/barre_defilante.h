#pragma once

#include <QScrollArea>

/// Holds a toolbar that may grow wider than its window. When the bar needs more
/// room (a longer label, a larger font), the window first widens, up to its
/// screen's available width (moving left if its right edge would leave the
/// screen); only past that do the buttons scroll sideways. A maximised or
/// full-screen window keeps its size. Its height is the bar's, plus the scroll
/// bar's while that one shows.
class BarreDefilante : public QScrollArea
{
    Q_OBJECT
public:
    explicit BarreDefilante(QWidget *barre, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// The window's new geometry so that `manque` more pixels show, within `ecran`.
    static QRect fenetre_elargie(const QRect &fenetre, int manque, const QRect &ecran);

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    int hauteur() const;
    void elargir_fenetre();
    bool elargissement_prevu_ = false;
};
