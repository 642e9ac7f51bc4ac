#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QCheckBox;
class QPushButton;

/// Asks on which of several pages to apply a duplication: one check box per page.
class ChoixPagesDialog : public QDialog
{
    Q_OBJECT
public:
    /// `pages` as (sheet index, label); only the box of sheet `coche` is checked at first.
    ChoixPagesDialog(const QList<QPair<int, QString>> &pages, int copies, int coche,
                     QWidget *parent = nullptr);

    /// Shows the dialog modally: the checked sheet indices in list order, or
    /// nothing when the user gives up.
    std::optional<QList<int>> choisir();

    /// The checked sheet indices, in list order.
    QList<int> cochees() const;

private:
    QWidget *construire_liste(const QList<QPair<int, QString>> &pages, int coche);
    QLayout *construire_boutons();
    void tout_cocher(bool valeur);
    void maj_bouton();

    QList<QPair<int, QCheckBox *>> cases_;
    QPushButton *bouton_dupliquer_ = nullptr;
};
