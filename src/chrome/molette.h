#pragma once

#include <QObject>

class QApplication;
class QWidget;

/// Settings never change under a passing mouse wheel: a combo box, spin box
/// or slider takes the wheel only once it has the focus; otherwise the wheel
/// goes on to what holds it (scroll bars keep theirs), so that a page scrolls as the user expects.
namespace molette {

/// The control a wheel over `widget` would turn (a combo box's or spin box's
/// own field counts as the box), or none.
QWidget *controle_de(QWidget *widget);

/// Installs the guard on the application (once) and gives the controls that
/// exist a focus they take by click or Tab, not by the wheel.
void poser(QApplication *app);

class GardeMolette : public QObject
{
    Q_OBJECT
public:
    explicit GardeMolette(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
};

} // namespace molette
