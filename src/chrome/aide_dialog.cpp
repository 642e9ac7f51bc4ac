#include "aide_dialog.h"

#include "app/theme.h"
#include "app/version.h"
#include "chrome/apparence.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"
#include "chrome/ui_helpers.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using barre_titre::LISERE;

QString police(const QString &famille, int points)
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt;").arg(famille).arg(points);
}

} // namespace

const QString AideDialog::TEXTE = QStringLiteral(
    "Vous trouverez toute l'aide nécessaire dans le fichier PDF joint au programme au moment du "
    "téléchargement.");

QString AideDialog::ligne_version(const QString &version)
{
    return QStringLiteral("Version du programme : n° ") + (version.isEmpty() ? QStringLiteral("?") : version);
}

AideDialog::AideDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Aide — Velinor"));
    setModal(true);
    const apparence::PoliceMessages p = apparence::police_messages();
    const int s = p.taille;
    const int au_dela = std::max(0, s - 10);
    const int petite = std::max(8, s - 1);
    setMinimumWidth(LARGEUR_MINI + 20 * au_dela);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(28, 20, 28, 22);
    colonne->setSpacing(0);

    auto *titre = new QLabel(QStringLiteral("❔   Aide"));
    titre->setObjectName(QStringLiteral("titre"));
    titre->setStyleSheet(QStringLiteral("QLabel { color: %1; %2 font-weight: 600; background: transparent; }")
                             .arg(QLatin1String(theme::FG), police(p.famille, s + 4)));
    colonne->addWidget(titre);
    colonne->addSpacing(14);
    auto *trait = new QFrame;
    trait->setFixedHeight(1);
    trait->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(LISERE)));
    colonne->addWidget(trait);
    colonne->addSpacing(18);

    message_ = new QLabel(TEXTE);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    message_->setStyleSheet(QStringLiteral("QLabel { color: %1; %2 background: transparent; }")
                                .arg(p.couleur, police(p.famille, s)));
    colonne->addWidget(message_);
    etirement_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    colonne->addItem(etirement_);

    colonne->addSpacing(12);
    auto *version = new QLabel(ligne_version(QString::fromUtf8(VERSION)));
    version->setObjectName(QStringLiteral("version"));
    version->setStyleSheet(
        QStringLiteral("QLabel { color: #8a92aa; %1 background: transparent; }").arg(police(p.famille, petite)));
    colonne->addWidget(version);

    colonne->addSpacing(22);
    auto *rangee = new QHBoxLayout;
    rangee->addStretch();
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    fermer->setObjectName(QStringLiteral("fermer"));
    fermer->setMinimumSize(int(s * 13), int(s * 3.6));
    fermer->setCursor(Qt::PointingHandCursor);
    fermer->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                       "padding: 5px 18px; %4 }"
                       "QPushButton:hover { background: %5; color: %6; border-color: %6; }"
                       "QPushButton:pressed { background: %7; }")
            .arg(QLatin1String(theme::BG_BTN), QLatin1String(theme::FG), QLatin1String(theme::BD_BTN),
                 police(p.famille, petite), QLatin1String(theme::BG_BTN_HOV), QLatin1String(theme::ACCENT),
                 QLatin1String(theme::BG_BTN_PRS)));
    fermer->setDefault(true);
    ui_helpers::add_shadow(fermer);
    rangee->addWidget(fermer);
    colonne->addLayout(rangee);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);

    barre_titre::poser_cadre(this, false, false, QString::fromLatin1(FOND));
    resize(LARGEUR + 30 * au_dela, sizeHint().height());
    barre_titre::poser_poignee(this);
    if (memoire_fenetres::retenir(this, QStringLiteral("aide")))
        geometrie_restauree();
}

int AideDialog::hauteur_texte(int largeur) const
{
    message_->ensurePolished();
    const QFontMetrics mesure(message_->font());
    return mesure.boundingRect(QRect(0, 0, largeur, 100000), Qt::TextWordWrap, TEXTE).height() + 4;
}

void AideDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!chrome_) {
        layout()->activate();
        chrome_ = height() - message_->height() - etirement_->geometry().height();
    }
    ajuster_hauteur();
}

void AideDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!en_ajustement_ && hauteur_posee_ && height() != *hauteur_posee_)
        hauteur_libre_ = true;
    ajuster_hauteur();
}

void AideDialog::ajuster_hauteur()
{
    if (en_ajustement_ || !chrome_)
        return;
    layout()->activate();
    const int largeur = message_->width();
    if (largeur <= 0)
        return;
    const int texte = hauteur_texte(largeur);
    const int voulue = *chrome_ + texte;
    if (message_->height() == texte && minimumHeight() == voulue && (hauteur_libre_ || height() == voulue))
        return;
    en_ajustement_ = true;
    message_->setFixedHeight(texte);
    setMinimumHeight(voulue);
    if (!hauteur_libre_) {
        resize(width(), voulue);
        hauteur_posee_ = voulue;
    } else if (height() < voulue) {
        resize(width(), voulue);
        hauteur_posee_ = voulue;
    }
    en_ajustement_ = false;
}
