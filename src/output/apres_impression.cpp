/*
 * Shows a modal dialog with a column of choice buttons, each with its explanation beneath, and
 * returns the code of the one clicked. Three fixed lists of choices are used after printing, for
 * the print destination and before quitting. demander_destination and demander_avant_de_quitter
 * each build the dialog with their list and return its code. The constructor lays out the title,
 * subtitle and separator, then adds the choices in order. A click stores the button's code and
 * accepts; closing without a click leaves the default code.
 */
#include "apres_impression.h"

#include "app/theme.h"
#include "chrome/barre_titre.h"
#include "chrome/ui_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The main choice differs only in its accent border; on hover, every choice turns its text and
// border to the accent colour.
QString style_porte(bool principale)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                          "border-radius: 4px; padding: 8px 16px; text-align: left; "
                          "font-family: \"%4\"; font-size: 11pt; }"
                          "QPushButton:hover { background: %5; color: %6; border-color: %6; }"
                          "QPushButton:pressed { background: %7; }")
        .arg(QLatin1String(theme::BG_BTN), QLatin1String(theme::FG),
             QLatin1String(principale ? theme::ACCENT : theme::BD_BTN), QLatin1String(theme::FONT_UI),
             QLatin1String(theme::BG_BTN_HOV), QLatin1String(theme::ACCENT),
             QLatin1String(theme::BG_BTN_PRS));
}

// A centred, wrapping label with the given stylesheet; it has no parent until added to a layout,
// whose widget then owns it.
QLabel *texte(const QString &contenu, const QString &style)
{
    auto *label = new QLabel(contenu);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Built once on the first call and shared afterwards; only the first entry, going back to the
// current work, is marked as main.
const QList<Porte> &ApresImpressionDialog::PORTES_IMPRESSION()
{
    static const QList<Porte> portes = {
        {QStringLiteral("↩️   Revenir au travail actuel"),
         QStringLiteral("Retour à l'Atelier, la mise en page intacte — pour réimprimer, retoucher ou sauvegarder."),
         REVENIR, true},
        {QStringLiteral("💾   Sauvegarder le velinor, puis quitter"),
         QStringLiteral("La mise en page est enregistrée en .velinor ; Velinor se ferme ensuite tout seul."),
         SAUVER, false},
        {QStringLiteral("🔄   Nouveau travail"),
         QStringLiteral("Retour à l'accueil pour ouvrir d'autres fichiers. La mise en page en cours est abandonnée."),
         NOUVEAU, false},
        {QStringLiteral("✕   Quitter Velinor"), QStringLiteral("Fermeture immédiate, sans rien enregistrer."),
         QUITTER, false},
    };
    return portes;
}

// A free function, like PORTES_SORTIE, yet it returns codes of ApresImpressionDialog; the Windows
// build changes only the wording.
const QList<Porte> &PORTES_DESTINATION()
{
    static const QList<Porte> portes = {
        {QStringLiteral("📄   Imprimer en PDF"),
         QStringLiteral("Velinor fabrique lui-même le fichier PDF, sans passer par une imprimante. "
                        "Il demande seulement où le ranger."),
         ApresImpressionDialog::PDF, true},
        {QStringLiteral("🖨️   Imprimantes de l'ordinateur"),
#ifdef Q_OS_WIN
         QStringLiteral("Ouvre la fenêtre d'impression de Windows : choix de l'imprimante, des pages et des réglages."),
#else
         QStringLiteral("Ouvre la fenêtre d'impression du système : choix de l'imprimante, des pages et des réglages."),
#endif
         ApresImpressionDialog::IMPRIMANTE, false},
    };
    return portes;
}

const QList<Porte> &PORTES_SORTIE()
{
    // Saving is the main choice; ANNULER is also the default that demander_avant_de_quitter
    // passes, so closing the window acts like going back.
    static const QList<Porte> portes = {
        {QStringLiteral("💾   Sauvegarder le velinor, puis quitter"),
         QStringLiteral("La mise en page est enregistrée en .velinor ; Velinor se ferme ensuite tout seul. "
                        "Un velinor enregistré se rouvre depuis l'accueil, par « Importer un velinor »."),
         ApresImpressionDialog::SAUVER, true},
        {QStringLiteral("✕   Quitter sans enregistrer"),
         QStringLiteral("Fermeture immédiate. La mise en page en cours est perdue."),
         ApresImpressionDialog::QUITTER, false},
        {QStringLiteral("←   Revenir à l'Atelier"),
         QStringLiteral("Rien n'est fermé : on retourne à la mise en page."), ApresImpressionDialog::ANNULER,
         false},
    };
    return portes;
}

// code_ starts at code_defaut, so demander returns that value when the window closes without a
// click.
ApresImpressionDialog::ApresImpressionDialog(QWidget *parent, const QString &titre_fenetre,
                                             const QString &titre, const QString &sous_titre,
                                             const QList<Porte> &portes, int code_defaut)
    : QDialog(parent), code_(code_defaut)
{
    setWindowTitle(titre_fenetre);
    setModal(true);
    setMinimumWidth(460);
    // Removes the help and minimise/maximise buttons from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(28, 24, 28, 24);
    colonne->setSpacing(0);
    colonne->addWidget(texte(titre, QStringLiteral("color: %1; font-family: \"%2\"; font-size: 16pt; "
                                                   "font-weight: 600; background: transparent;")
                                        .arg(QLatin1String(theme::FG), QLatin1String(theme::FONT_UI))));
    colonne->addWidget(texte(sous_titre, QStringLiteral("color: #8a92aa; font-family: \"%1\"; "
                                                        "font-size: 10pt; margin-top: 4px;")
                                             .arg(QLatin1String(theme::FONT_UI))));
    colonne->addSpacing(18);
    auto *separateur = new QWidget;
    separateur->setFixedHeight(1);
    separateur->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(theme::BORDER_COL)));
    colonne->addWidget(separateur);
    colonne->addSpacing(18);
    // The last choice gets no trailing spacing, so the bottom margin stays at 24.
    for (int i = 0; i < portes.size(); ++i)
        ajouter_porte(colonne, portes[i], i == portes.size() - 1);
    barre_titre::poser_cadre(this, false, false);
}

void ApresImpressionDialog::ajouter_porte(QVBoxLayout *colonne, const Porte &porte, bool derniere)
{
    auto *bouton = new QPushButton(porte.libelle);
    // Each button is named porte_ followed by its code, for example porte_3.
    bouton->setObjectName(QStringLiteral("porte_%1").arg(porte.code));
    bouton->setMinimumHeight(48);
    bouton->setCursor(Qt::PointingHandCursor);
    // Not auto-default, so Enter does not press whichever choice has focus.
    bouton->setAutoDefault(false);
    bouton->setStyleSheet(style_porte(porte.principale));
    ui_helpers::add_shadow(bouton);
    // The code is captured by value. code_ is set before accept, so demander reads it once exec
    // returns.
    const int code = porte.code;
    connect(bouton, &QPushButton::clicked, this, [this, code] {
        code_ = code;
        accept();
    });
    colonne->addWidget(bouton);

    auto *explication = new QLabel(porte.explication);
    explication->setWordWrap(true);
    explication->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 8pt; "
                                              "margin: 4px 4px 0px 4px; background: transparent;")
                                   .arg(QLatin1String(theme::FG_DISCRET), QLatin1String(theme::FONT_UI)));
    colonne->addWidget(explication);
    if (!derniere)
        colonne->addSpacing(16);
}

// Blocks in exec until a choice is clicked or the window is closed; only code_ is returned, not
// exec's own result.
int ApresImpressionDialog::demander()
{
    exec();
    return code_;
}

// Returns PDF, IMPRIMANTE, or ANNULER when the window is closed without a choice.
int demander_destination(QWidget *parent)
{
    ApresImpressionDialog dialogue(parent, QStringLiteral("Imprimer — Velinor"), QStringLiteral("🖨️   Imprimer"),
                                   QStringLiteral("Où envoyer les pages ?"), PORTES_DESTINATION(),
                                   ApresImpressionDialog::ANNULER);
    return dialogue.demander();
}

int demander_avant_de_quitter(QWidget *parent)
{
    ApresImpressionDialog dialogue(parent, QStringLiteral("Quitter Velinor"), QStringLiteral("✕   Quitter Velinor"),
                                   QStringLiteral("Le travail en cours n'a pas été enregistré."), PORTES_SORTIE(),
                                   ApresImpressionDialog::ANNULER);
    return dialogue.demander();
}
