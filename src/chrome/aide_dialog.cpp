#include "aide_dialog.h"

#include "app/theme.h"
#include "app/version.h"
#include "chrome/apparence.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"
#include "chrome/ui_helpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using barre_titre::LISERE;

QString police(const QString &famille, int points)
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt;").arg(famille).arg(points);
}

QPushButton *bouton(const QString &texte, const char *nom, const QString &famille, int s, int petite)
{
    auto *b = new QPushButton(texte);
    b->setObjectName(QLatin1String(nom));
    b->setMinimumHeight(int(s * 3.6));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                       "padding: 5px 18px; %4 }"
                       "QPushButton:hover { background: %5; color: %6; border-color: %6; }"
                       "QPushButton:pressed { background: %7; }")
            .arg(QLatin1String(theme::BG_BTN), QLatin1String(theme::FG), QLatin1String(theme::BD_BTN),
                 police(famille, petite), QLatin1String(theme::BG_BTN_HOV), QLatin1String(theme::ACCENT),
                 QLatin1String(theme::BG_BTN_PRS)));
    ui_helpers::add_shadow(b);
    return b;
}

} // namespace

const QString AideDialog::TEXTE = QStringLiteral(
    "Vous trouverez toute l'aide nécessaire dans le fichier PDF joint au programme au moment du "
    "téléchargement.");

QString AideDialog::ligne_version(const QString &version)
{
    return QStringLiteral("Version du programme : n° ") + (version.isEmpty() ? QStringLiteral("?") : version);
}

QString AideDialog::chemin_mode_emploi(const QString &dossier_programme)
{
    const QDir dossier(dossier_programme);
    for (const QString &chemin : {dossier.filePath(QLatin1String(MODE_EMPLOI)),
                                  dossier.filePath(QStringLiteral("../share/velinor/") + QLatin1String(MODE_EMPLOI))})
        if (QFileInfo(chemin).isFile())
            return QDir::cleanPath(QFileInfo(chemin).absoluteFilePath());
    return QString();
}

AideDialog::AideDialog(QWidget *parent, const QString &dossier_programme)
    : QDialog(parent),
      dossier_programme_(dossier_programme.isEmpty() ? QCoreApplication::applicationDirPath() : dossier_programme),
      mode_emploi_(chemin_mode_emploi(dossier_programme_))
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

    // Where the manual is, on one line: a long path is shortened in its middle, whole in the tip.
    colonne->addSpacing(8);
    chemin_ = new QLabel;
    chemin_->setObjectName(QStringLiteral("chemin"));
    chemin_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    chemin_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chemin_->setStyleSheet(QStringLiteral("QLabel { color: #8a92aa; %1 background: transparent; }")
                               .arg(police(p.famille, petite)));
    chemin_->setToolTip(mode_emploi_.isEmpty() ? QString() : QDir::toNativeSeparators(mode_emploi_));
    colonne->addWidget(chemin_);
    colonne->addSpacing(14);
    auto *rangee_manuel = new QHBoxLayout;
    auto *manuel = bouton(QStringLiteral("📖  Ouvrir le mode d'emploi"), "mode_emploi", p.famille, s, petite);
    manuel->setAutoDefault(false);
    rangee_manuel->addWidget(manuel);
    rangee_manuel->addStretch();
    colonne->addLayout(rangee_manuel);
    connect(manuel, &QPushButton::clicked, this, &AideDialog::ouvrir_mode_emploi);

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
    auto *fermer = bouton(QStringLiteral("Fermer"), "fermer", p.famille, s, petite);
    fermer->setMinimumWidth(int(s * 13));
    fermer->setDefault(true);
    rangee->addWidget(fermer);
    colonne->addLayout(rangee);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);

    barre_titre::poser_cadre(this, false, false, QString::fromLatin1(FOND));
    resize(LARGEUR + 30 * au_dela, sizeHint().height());
    barre_titre::poser_poignee(this);
    if (memoire_fenetres::retenir(this, QStringLiteral("aide")))
        geometrie_restauree();
    montrer_chemin();
}

void AideDialog::montrer_chemin()
{
    const QString complet = mode_emploi_.isEmpty()
        ? QStringLiteral("Le mode d'emploi (%1) est introuvable à côté du programme.").arg(QLatin1String(MODE_EMPLOI))
        : QDir::toNativeSeparators(mode_emploi_);
    const int largeur = chemin_->width() > 0 ? chemin_->width() : 10000;
    chemin_->setText(chemin_->fontMetrics().elidedText(complet, Qt::ElideMiddle, largeur));
}

void AideDialog::ouvrir_mode_emploi()
{
    if (mode_emploi_.isEmpty() || !QFileInfo(mode_emploi_).isFile()) {
        QMessageBox::warning(this, QStringLiteral("Mode d'emploi introuvable"),
                             QStringLiteral("Le mode d'emploi (%1) n'a pas été trouvé à côté du programme :\n%2\n\n"
                                            "Réinstaller Velinor le remet en place.")
                                 .arg(QLatin1String(MODE_EMPLOI), QDir::toNativeSeparators(dossier_programme_)));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(mode_emploi_)))
        QMessageBox::warning(this, QStringLiteral("Mode d'emploi"),
                             QStringLiteral("Aucun lecteur de PDF n'a pu ouvrir le mode d'emploi :\n%1\n\n"
                                            "Ouvrez ce fichier depuis l'explorateur de fichiers.")
                                 .arg(QDir::toNativeSeparators(mode_emploi_)));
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
    montrer_chemin();
}

void AideDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!en_ajustement_ && hauteur_posee_ && height() != *hauteur_posee_)
        hauteur_libre_ = true;
    ajuster_hauteur();
    montrer_chemin();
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
