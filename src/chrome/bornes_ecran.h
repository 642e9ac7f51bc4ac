#pragma once

#include <QObject>
#include <QRect>

class QApplication;
class QWidget;

/// Every window opens within its screen's available area (task bar excluded).
namespace bornes_ecran {

/// `fenetre` moved, then shrunk down to no less than `minimum`, so as to lie within `zone`.
QRect dans_la_zone(const QRect &fenetre, const QRect &zone, const QSize &minimum);

/// Brings a window within its screen's available area.
void ramener(QWidget *fenetre);

/// Installs the filter that brings every window within its screen as it is shown (once).
void poser(QApplication *app);

class BornesEcran : public QObject
{
    Q_OBJECT
public:
    explicit BornesEcran(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
};

} // namespace bornes_ecran
