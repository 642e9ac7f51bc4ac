#include "choix_pages.h"

#include "app/theme.h"
#include "chrome/barre_titre.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString c(const char *couleur)
{
    return QLatin1String(couleur);
}

QPushButton *bouton(const QString &texte, const QString &nom)
{
    auto *b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setMinimumHeight(32);
    b->setAutoDefault(false);
    return b;
}

} // namespace

ChoixPagesDialog::ChoixPagesDialog(const QList<QPair<int, QString>> &pages, int copies, int coche,
                                   QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dupliquer"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setModal(true);
    setMinimumWidth(420);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(22, 20, 22, 18);
    colonne->setSpacing(12);

    auto *titre = new QLabel(QStringLiteral("Dupliquer en %1 exemplaires").arg(copies));
    titre->setObjectName(QStringLiteral("titre"));
    titre->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 13pt; "
                                        "font-weight: 600;")
                             .arg(c(theme::FG), c(theme::FONT_UI)));
    colonne->addWidget(titre);

    auto *explication = new QLabel(QStringLiteral(
        "Plusieurs pages ne portent qu'un seul élément. Sur quelles pages appliquer la duplication ?"));
    explication->setWordWrap(true);
    explication->setStyleSheet(QStringLiteral("color: #8a92aa; font-size: 9pt;"));
    colonne->addWidget(explication);

    colonne->addWidget(construire_liste(pages, coche));
    colonne->addLayout(construire_boutons());
    maj_bouton();
    barre_titre::poser_cadre(this, false, false);
}

QWidget *ChoixPagesDialog::construire_liste(const QList<QPair<int, QString>> &pages, int coche)
{
    auto *zone = new QScrollArea;
    zone->setObjectName(QStringLiteral("zone_pages"));
    zone->setWidgetResizable(true);
    zone->setStyleSheet(QStringLiteral("#zone_pages { background: %1; border: 1px solid %2; "
                                       "border-radius: 4px; } #liste_pages { background: %1; }")
                            .arg(c(theme::BG_EDITOR), c(theme::BORDER_COL)));
    zone->setFixedHeight(std::min(260, 40 + 30 * int(pages.size())));

    auto *liste = new QWidget;
    liste->setObjectName(QStringLiteral("liste_pages"));
    auto *cases = new QVBoxLayout(liste);
    cases->setContentsMargins(10, 8, 10, 8);
    cases->setSpacing(4);
    const QString style = QStringLiteral("color: %1; font-family: \"%2\"; font-size: 10pt; "
                                         "padding: 3px;")
                              .arg(c(theme::FG), c(theme::FONT_UI));
    for (const auto &[index, libelle] : pages) {
        auto *boite = new QCheckBox(libelle);
        boite->setObjectName(QStringLiteral("page_%1").arg(index));
        boite->setStyleSheet(style);
        boite->setChecked(index == coche);
        connect(boite, &QCheckBox::toggled, this, &ChoixPagesDialog::maj_bouton);
        cases->addWidget(boite);
        cases_.append({index, boite});
    }
    cases->addStretch();
    zone->setWidget(liste);
    return zone;
}

QLayout *ChoixPagesDialog::construire_boutons()
{
    auto *rangee = new QHBoxLayout;
    rangee->setSpacing(8);
    QPushButton *tout = bouton(QStringLiteral("Tout cocher"), QStringLiteral("tout_cocher"));
    QPushButton *rien = bouton(QStringLiteral("Tout décocher"), QStringLiteral("tout_decocher"));
    QPushButton *annuler = bouton(QStringLiteral("Annuler"), QStringLiteral("annuler"));
    bouton_dupliquer_ = bouton(QStringLiteral("Dupliquer"), QStringLiteral("dupliquer"));
    bouton_dupliquer_->setDefault(true);
    bouton_dupliquer_->setStyleSheet(QStringLiteral("border: 1px solid %1;").arg(c(theme::ACCENT)));
    connect(tout, &QPushButton::clicked, this, [this] { tout_cocher(true); });
    connect(rien, &QPushButton::clicked, this, [this] { tout_cocher(false); });
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(bouton_dupliquer_, &QPushButton::clicked, this, &QDialog::accept);
    rangee->addWidget(tout);
    rangee->addWidget(rien);
    rangee->addStretch();
    rangee->addWidget(annuler);
    rangee->addWidget(bouton_dupliquer_);
    return rangee;
}

void ChoixPagesDialog::tout_cocher(bool valeur)
{
    for (const auto &[index, boite] : std::as_const(cases_))
        boite->setChecked(valeur);
}

void ChoixPagesDialog::maj_bouton()
{
    bouton_dupliquer_->setEnabled(!cochees().isEmpty());
}

QList<int> ChoixPagesDialog::cochees() const
{
    QList<int> indices;
    for (const auto &[index, boite] : cases_)
        if (boite->isChecked())
            indices << index;
    return indices;
}

std::optional<QList<int>> ChoixPagesDialog::choisir()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<int> indices = cochees();
    if (indices.isEmpty())
        return std::nullopt;
    return indices;
}
