#pragma once

#include <QScrollArea>

/// Holds a toolbar that may grow wider than its window: past the window's
/// width its buttons scroll sideways instead of widening the window. Its
/// height is the bar's, plus the scroll bar's while that one shows.
class BarreDefilante : public QScrollArea
{
    Q_OBJECT
public:
    explicit BarreDefilante(QWidget *barre, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    int hauteur() const;
};
