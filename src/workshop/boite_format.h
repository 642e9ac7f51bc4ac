#pragma once

#include <QDialog>
#include <QSizeF>

class QDoubleSpinBox;

/// The custom-size dialog: an upright sheet in millimetres.
class BoiteFormat : public QDialog
{
    Q_OBJECT
public:
    /// `debout`: the current upright size in points.
    explicit BoiteFormat(const QSizeF &debout, QWidget *parent = nullptr);

    /// The entered size, in points, as entered (never swapped).
    QSizeF taille() const;

private:
    QDoubleSpinBox *champ(double points);

    QDoubleSpinBox *largeur_;
    QDoubleSpinBox *hauteur_;
};
