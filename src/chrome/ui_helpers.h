#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

class QApplication;

/// Drop shadows for buttons, and the pointing hand over every clickable control.
namespace ui_helpers {

/// A black drop shadow behind `widget`, replacing any earlier effect.
void add_shadow(QWidget *widget, int blur = 18, const QPoint &offset = QPoint(6, 6), int opacity = 160);

/// The part of `image` inside the circle inscribed in `cercle`, transparent
/// around it, so that a drop shadow follows the round shape.
QPixmap disque(const QPixmap &image, const QRectF &cercle);

/// Installs the cursor manager on the application and gives the hand to the
/// clickable widgets that exist; a second call does nothing.
void poser_curseurs(QApplication *app);

/// Whether the widget is of a class that shows the hand.
bool _cliquable(const QObject *objet);
/// Gives the hand, unless the widget set a cursor of its own other than the arrow.
void _poser(QWidget *widget);

/// Shows the hand over clickable controls, greyed ones included: over a
/// disabled control the hand is lent to its first enabled ancestor.
class Curseurs : public QObject
{
    Q_OBJECT
public:
    explicit Curseurs(QObject *parent = nullptr);

    bool porte_un_pret(const QWidget *widget) const { return prets_.contains(widget); }
    bool est_piste(const QWidget *widget) const { return pistes_.contains(widget); }

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    struct Pret {
        bool avait_le_sien;
        Qt::CursorShape forme;
    };

    void _preter_pour(QWidget *controle);
    void _preter(QWidget *widget);
    void _rendre(QWidget *widget);
    void _rendre_pour(QWidget *controle);
    void _suivre_etat(QWidget *controle);
    QWidget *_grisee_sous(QWidget *conteneur, const QPoint &point) const;
    bool _heberge_du_grise(const QWidget *conteneur) const;
    void _pister(QWidget *conteneur);
    void _depister(QWidget *conteneur);
    void surveiller(QWidget *widget);
    void oublier(QObject *objet);

    QHash<const QObject *, Pret> prets_;
    QHash<const QObject *, bool> pistes_;
    QHash<const QObject *, QPointer<QWidget>> porteurs_;
    /// Greyed controls' own cursors, put away until they answer again.
    QHash<const QObject *, Qt::CursorShape> ranges_;
    QSet<const QObject *> surveilles_;
};

} // namespace ui_helpers
