#pragma once

#include <QPointer>
#include <QWidget>

/// The soft shadow the top bar casts on the view: a painted strip laid just
/// under the bar, which follows it however the bar is nested or resized.
class OmbreBarre : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HAUTEUR = 14;
    static constexpr int NOIR = 120;

    OmbreBarre(QWidget *barre, QWidget *parent);

    /// Lays the strip under the bar and above its siblings.
    void placer();

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> barre_;
};
