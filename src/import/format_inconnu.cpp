#include "format_inconnu.h"

#include "app/theme.h"
#include "chrome/apparence.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/imagerie.h"
#include "import/pixels_gardes.h"
#include "import/lecture_office.h"
#include "import/origines.h"
#include "import/pont.h"
#include "printer/driver_velinor.h"
#include "chrome/barre_titre.h"
#include "chrome/ui_helpers.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace format_inconnu {

const QString TEXTE_BASE = QStringLiteral(
    "Désolé, Velinor ne connait pas ce format de fichier, mais rien n'est perdu.\n\n"
    "Ouvrez le programme qui lit ce fichier et imprimez avec l'imprimante virtuelle Velinor.");
const QString TEXTE_SANS_IMPRIMANTE =
    TEXTE_BASE + QStringLiteral("\n\nAvant toute chose, installez cette imprimante en cliquant sur le bouton ci-dessous.");

namespace {

QString style_bouton(const char *fond, const char *survol, const char *appui, const QString &famille, int taille)
{
    return QStringLiteral("QPushButton { background: %1; color: #f0f2f8; border: 1px solid %1; border-radius: 3px; "
                          "padding: 6px 18px; font-family: \"%4\"; font-size: %5pt; font-weight: 600; }"
                          "QPushButton:hover { background: %2; border: 1px solid %6; }"
                          "QPushButton:pressed { background: %3; }"
                          "QPushButton:disabled { background: %7; color: %8; border: 1px solid %9; }")
        .arg(QLatin1String(fond), QLatin1String(survol), QLatin1String(appui), famille)
        .arg(std::max(8, taille - 1))
        .arg(QLatin1String(theme::ACCENT), QLatin1String(theme::BG_BTN_HOV), QLatin1String(theme::FG_GRISE),
             QLatin1String(theme::BORDER_COL));
}

QPushButton *bouton(const QString &texte, const char *fond, const char *survol, const char *appui,
                    const apparence::PoliceMessages &police)
{
    auto *b = new QPushButton(texte);
    b->setMinimumHeight(int(police.taille * 3.8));
    b->setMinimumWidth(police.taille * 19);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style_bouton(fond, survol, appui, police.famille, police.taille));
    ui_helpers::add_shadow(b);
    return b;
}

std::pair<bool, QString> installer_par_defaut()
{
    const driver_velinor::Resultat r = driver_velinor::installer();
    return {r.succes, r.message};
}

bool installee_par_defaut()
{
    return driver_velinor::imprimante_installee();
}

} // namespace

Imprimante &imprimante()
{
    static Imprimante i{installee_par_defaut, installer_par_defaut};
    return i;
}

bool imprimante_installee()
{
    try {
        return imprimante().installee && imprimante().installee();
    } catch (...) {
        return false;
    }
}

bool image_par_sa_tete(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString format = imagerie::format_du_contenu(f.read(TETE), origines::extension(chemin));
    return imagerie::FORMATS_PERMIS().contains(format);
}

Resultat _load_inconnu(const QString &chemin, Inconnus *inconnus)
{
    // The image reader reads the whole file: only for a head it recognises,
    // so that a dropped video is not read whole to be refused.
    if (image_par_sa_tete(chemin)) {
        try {
            return {pixels_gardes::encodee(imagerie::_load_via_imagerie(chemin))};
        } catch (const pont::Annulation &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    // Only a LibreOffice already known, and only for what looks like a document:
    // it would turn any binary file into pages of gibberish.
    const QString soffice = convertisseurs::trouver(QStringLiteral("libreoffice"));
    if (!soffice.isEmpty() && lecture_office::_ressemble_a_un_document(chemin)) {
        try {
            return lecture_office::_load_via_libreoffice(chemin, soffice);
        } catch (const pont::Annulation &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    if (inconnus)
        inconnus->noter(chemin);
    throw ErreurLecture(DEJA_DIT);
}

QStringList lignes_des_fichiers(const QStringList &chemins)
{
    if (chemins.isEmpty())
        return {};
    const qsizetype n = chemins.size();
    QStringList lignes{n == 1 ? QStringLiteral("Fichier concerné :")
                              : QStringLiteral("%1 fichiers concernés :").arg(n)};
    const qsizetype montres = n <= NOMS_MONTRES ? n : NOMS_MONTRES - 1;
    for (qsizetype i = 0; i < montres; ++i) {
        QString nom = QFileInfo(chemins[i]).fileName();
        // A name is the user's, possibly hostile: no line break nor control of its own.
        for (QChar &c : nom)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                c = QLatin1Char('?');
        lignes << nom;
    }
    if (montres < n)
        lignes << QStringLiteral("… et %1 autres").arg(n - montres);
    return lignes;
}

FormatInconnuDialog::FormatInconnuDialog(const QStringList &fichiers, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Velinor"));
    setModal(true);
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                      | Qt::WindowContextHelpButtonHint));
    const apparence::PoliceMessages police = apparence::police_messages();
    setFixedWidth(LARGEUR + 30 * std::max(0, police.taille - 10));

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(28, 24, 28, 22);
    colonne->setSpacing(0);

    auto *titre = new QLabel(QStringLiteral("📄   Format inconnu"));
    titre->setObjectName(QStringLiteral("titre"));
    titre->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3pt; font-weight: 600; "
                                        "background: transparent;")
                             .arg(QLatin1String(theme::FG), police.famille)
                             .arg(police.taille + 4));
    colonne->addWidget(titre);
    colonne->addSpacing(14);
    auto *trait = new QFrame;
    trait->setFixedHeight(1);
    trait->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(theme::BORDER_COL)));
    colonne->addWidget(trait);
    colonne->addSpacing(18);

    // The frame's shadow ring and border come off the width too.
    const int largeur_texte = width() - MARGES - 2 * (barre_titre::MARGE_CADRE + 1);
    const QStringList lignes = lignes_des_fichiers(fichiers);
    if (!lignes.isEmpty()) {
        fichiers_ = new QLabel;
        fichiers_->setObjectName(QStringLiteral("fichiers"));
        fichiers_->setTextFormat(Qt::PlainText);
        fichiers_->setFixedWidth(largeur_texte);
        fichiers_->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3pt; font-weight: 600; "
                                                "background: transparent;")
                                     .arg(police.couleur, police.famille)
                                     .arg(police.taille));
        fichiers_->ensurePolished();
        // One name a line, however long: its middle gives way.
        const QFontMetrics mesure(fichiers_->font());
        QStringList montrees{lignes.first()};
        for (qsizetype i = 1; i < lignes.size(); ++i)
            montrees << mesure.elidedText(lignes[i], Qt::ElideMiddle, largeur_texte - 2);
        fichiers_->setText(montrees.join(QLatin1Char('\n')));
        fichiers_->setFixedHeight(fichiers_->sizeHint().height());
        colonne->addWidget(fichiers_);
        colonne->addSpacing(14);
    }

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setFixedWidth(largeur_texte);
    message_->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3pt; background: transparent;")
                                .arg(police.couleur, police.famille)
                                .arg(police.taille));
    colonne->addWidget(message_);
    colonne->addSpacing(22);

    installer_ = bouton(QStringLiteral("🖨   Installer l'imprimante"), BORDEAUX, BORDEAUX_HOV, BORDEAUX_PRS, police);
    installer_->setObjectName(QStringLiteral("installer"));
    retour_ = bouton(QStringLiteral("Retour"), BLEU, BLEU_HOV, BLEU_PRS, police);
    retour_->setObjectName(QStringLiteral("retour"));
    retour_->setDefault(true);
    auto *rangee = new QHBoxLayout;
    rangee->setSpacing(12);
    rangee->addWidget(installer_);
    rangee->addStretch();
    rangee->addWidget(retour_);
    colonne->addLayout(rangee);

    connect(retour_, &QPushButton::clicked, this, &QDialog::accept);
    connect(installer_, &QPushButton::clicked, this, &FormatInconnuDialog::installer);
    rafraichir();
    barre_titre::poser_cadre(this, false, false);
}

void FormatInconnuDialog::rafraichir()
{
    const bool presente = imprimante_installee();
    message_->setText(presente ? TEXTE_BASE : TEXTE_SANS_IMPRIMANTE);
    message_->ensurePolished();
    message_->setFixedHeight(message_->heightForWidth(message_->width()) + 4);
    installer_->setEnabled(!presente);
    adjustSize();
}

void FormatInconnuDialog::installer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::pair<bool, QString> issue;
    try {
        issue = imprimante().installer ? imprimante().installer() : installer_par_defaut();
    } catch (const std::exception &e) {
        issue = {false, QString::fromUtf8(e.what())};
    }
    QApplication::restoreOverrideCursor();
    const auto genre = issue.first ? QMessageBox::Information : QMessageBox::Critical;
    QPointer<QMessageBox> boite = new QMessageBox(genre, QStringLiteral("Driver Velinor"), issue.second,
                                                  QMessageBox::Ok, this);
    boite->exec();
    delete boite;
    rafraichir();
}

} // namespace format_inconnu
