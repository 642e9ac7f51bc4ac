#include "boite_format.h"

#include "app/theme.h"
#include "chrome/barre_titre.h"
#include "workshop/formats_papier.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BoiteFormat::BoiteFormat(const QSizeF &debout, QWidget *parent)
    : QDialog(parent), largeur_(champ(debout.width())), hauteur_(champ(debout.height()))
{
    setWindowTitle(QStringLiteral("Taille personnalisée"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    largeur_->setObjectName(QStringLiteral("largeur"));
    hauteur_->setObjectName(QStringLiteral("hauteur"));

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(24, 22, 24, 20);
    colonne->setSpacing(10);
    auto *formulaire = new QFormLayout;
    formulaire->setSpacing(10);
    formulaire->addRow(QStringLiteral("Largeur :"), largeur_);
    formulaire->addRow(QStringLiteral("Hauteur :"), hauteur_);
    colonne->addLayout(formulaire);

    auto *note = new QLabel(QStringLiteral(
        "La feuille est décrite debout ; le bouton Portrait / Paysage\nla couche ensuite si besoin."));
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(QLatin1String(theme::FG_DISCRET)));
    colonne->addWidget(note);

    auto *rangee = new QHBoxLayout;
    rangee->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"));
    auto *annuler = new QPushButton(QStringLiteral("Annuler"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    rangee->addWidget(ok);
    rangee->addWidget(annuler);
    colonne->addLayout(rangee);
    barre_titre::poser_cadre(this, false, false);
}

QDoubleSpinBox *BoiteFormat::champ(double points)
{
    auto *champ = new QDoubleSpinBox;
    champ->setRange(20.0, 2000.0);
    champ->setDecimals(1);
    champ->setSuffix(QStringLiteral(" mm"));
    champ->setValue(en_mm(points));
    return champ;
}

QSizeF BoiteFormat::taille() const
{
    return {en_points(largeur_->value()), en_points(hauteur_->value())};
}
