#include "boites_bouton.h"

#include "app/config.h"
#include "app/theme.h"
#include "chrome/barres_boutons.h"
#include "chrome/barre_titre.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace boites_bouton {

QString nettoyer_libelle(const QString &texte)
{
    QStringList lignes;
    const QStringList brutes =
        QString(texte).replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const QString &ligne : brutes)
        if (const QString propre = ligne.trimmed(); !propre.isEmpty())
            lignes << propre;
    return lignes.join(QLatin1Char('\n'));
}

} // namespace boites_bouton

namespace {

QString c(const char *nom)
{
    return QLatin1String(nom);
}

QPushButton *bouton_de_dialogue(const QString &texte, const QString &nom)
{
    auto *b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- ChampLibelle ------------------------------------------------------------

ChampLibelle::ChampLibelle(const QString &texte, QWidget *parent) : QPlainTextEdit(texte, parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                 "border-radius: 3px; padding: 4px 6px; font-family: \"%4\"; "
                                 "font-size: 10pt; }")
                      .arg(c(theme::BG_EDITOR), c(theme::FG), c(theme::BORDER_COL),
                           c(theme::FONT_UI)));
    ensurePolished();
    const QMargins marges = contentsMargins();
    setFixedHeight(2 * fontMetrics().lineSpacing() + 12 + marges.top() + marges.bottom());
    moveCursor(QTextCursor::End);
}

void ChampLibelle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    // Enter accepts, the reverse of the usual rule for a multi-line field.
    event->accept();
    if (auto *boite = qobject_cast<QDialog *>(window()))
        boite->accept();
}

// --- BoiteRenommage ----------------------------------------------------------

BoiteRenommage::BoiteRenommage(const QString &texte, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Renommer le bouton"));
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(24, 22, 24, 20);
    colonne->setSpacing(10);
    colonne->addWidget(new QLabel(QStringLiteral("Nouveau libellé du bouton :")));
    champ_ = new ChampLibelle(texte);
    colonne->addWidget(champ_);
    auto *aide = new QLabel(
        QStringLiteral("Maj+Entrée passe à la ligne — un libellé peut tenir sur deux lignes.\n"
                       "Entrée valide ; un champ laissé vide rend au bouton son libellé d'origine."));
    aide->setObjectName(QStringLiteral("aide"));
    // FG darkened by 155 % fell just short of 4.5:1 on the dialog.
    aide->setStyleSheet(QStringLiteral("font-size: 9pt; color: %1;").arg(c(theme::FG_DISCRET)));
    colonne->addWidget(aide);
    auto *rangee = new QHBoxLayout;
    rangee->addStretch();
    auto *ok = bouton_de_dialogue(QStringLiteral("OK"), QStringLiteral("ok"));
    auto *annuler = bouton_de_dialogue(QStringLiteral("Annuler"), QStringLiteral("annuler"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    rangee->addWidget(ok);
    rangee->addWidget(annuler);
    colonne->addLayout(rangee);
    champ_->setFocus();
    barre_titre::poser_cadre(this, false, false);
}

QString BoiteRenommage::libelle() const
{
    return boites_bouton::nettoyer_libelle(champ_->toPlainText());
}

// --- BoiteApparence ----------------------------------------------------------

BoiteApparence::BoiteApparence(const QString &texte, const Json &apparence, QWidget *parent)
    : QDialog(parent)
{
    using boites_bouton::TAILLE_DEFAUT;
    setWindowTitle(QStringLiteral("Apparence du bouton"));
    const Json a = apparence.is_object() ? apparence : Json::object();
    auto champ = [&](const char *cle) { return a.contains(cle) ? a.at(cle) : Json(); };

    police_ = new QFontComboBox;
    police_->setObjectName(QStringLiteral("police"));
    const QString famille = config::texte(champ("famille")).trimmed();
    police_->setCurrentFont(QFont(famille.isEmpty() ? c(theme::FONT_UI) : famille));

    gras_ = new QCheckBox(QStringLiteral("Gras"));
    gras_->setObjectName(QStringLiteral("gras"));
    gras_->setChecked(config::vrai(champ("gras")));
    italique_ = new QCheckBox(QStringLiteral("Italique"));
    italique_->setObjectName(QStringLiteral("italique"));
    italique_->setChecked(config::vrai(champ("italique")));
    auto *style = new QHBoxLayout;
    style->addWidget(gras_);
    style->addWidget(italique_);
    style->addStretch();

    taille_ = new QSpinBox;
    taille_->setObjectName(QStringLiteral("taille"));
    taille_->setRange(6, 72);
    taille_->setSuffix(QStringLiteral(" pt"));
    long long taille = TAILLE_DEFAUT;
    if (!config::entier(champ("taille"), taille))
        taille = TAILLE_DEFAUT;
    taille_->setValue(int(std::clamp<long long>(taille, 6, 72)));

    const QColor couleur(config::texte(champ("couleur")).trimmed());
    couleur_ = couleur.isValid() ? couleur : QColor(c(theme::FG));
    const QColor fond(config::texte(champ("fond")).trimmed());
    fond_ = fond.isValid() ? fond : QColor(c(theme::BG_BTN));

    bouton_couleur_ = bouton_de_dialogue(QString(), QStringLiteral("couleur"));
    bouton_couleur_->setFixedSize(64, 26);
    bouton_couleur_->setToolTip(QStringLiteral("Choisir la couleur du texte"));
    bouton_fond_ = bouton_de_dialogue(QString(), QStringLiteral("fond"));
    bouton_fond_->setFixedSize(64, 26);
    bouton_fond_->setToolTip(QStringLiteral("Choisir la couleur du fond du bouton"));
    fond_perso_ = new QCheckBox(QStringLiteral("Fond personnalisé"));
    fond_perso_->setObjectName(QStringLiteral("fond_perso"));
    fond_perso_->setToolTip(
        QStringLiteral("Décochée, la case rend au bouton le fond commun du thème."));
    fond_perso_->setChecked(fond.isValid());
    auto *ligne_fond = new QHBoxLayout;
    ligne_fond->addWidget(bouton_fond_);
    ligne_fond->addWidget(fond_perso_);
    ligne_fond->addStretch();

    auto *formulaire = new QFormLayout;
    formulaire->setSpacing(10);
    formulaire->addRow(QStringLiteral("Police :"), police_);
    formulaire->addRow(QStringLiteral("Style :"), style);
    formulaire->addRow(QStringLiteral("Taille :"), taille_);
    formulaire->addRow(QStringLiteral("Couleur du texte :"), bouton_couleur_);
    formulaire->addRow(QStringLiteral("Couleur du fond :"), ligne_fond);

    apercu_ = bouton_de_dialogue(texte.isEmpty() ? QStringLiteral("Aperçu") : texte,
                                 QStringLiteral("apercu"));
    apercu_->setMinimumHeight(36);
    apercu_->setFocusPolicy(Qt::NoFocus);

    auto *origine = bouton_de_dialogue(QStringLiteral("Réglages d'origine"), QStringLiteral("origine"));
    origine->setToolTip(QStringLiteral("Rend au bouton l'apparence commune du thème de Velinor."));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *annuler = bouton_de_dialogue(QStringLiteral("Annuler"), QStringLiteral("annuler"));
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(origine);
    rangee->addStretch();
    rangee->addWidget(ok);
    rangee->addWidget(annuler);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(24, 22, 24, 20);
    colonne->setSpacing(12);
    colonne->addLayout(formulaire);
    colonne->addWidget(new QLabel(QStringLiteral("Aperçu :")));
    colonne->addWidget(apercu_);
    colonne->addLayout(rangee);

    connect(police_, &QFontComboBox::currentFontChanged, this, &BoiteApparence::rafraichir);
    connect(gras_, &QCheckBox::toggled, this, &BoiteApparence::rafraichir);
    connect(italique_, &QCheckBox::toggled, this, &BoiteApparence::rafraichir);
    connect(taille_, &QSpinBox::valueChanged, this, &BoiteApparence::rafraichir);
    connect(fond_perso_, &QCheckBox::toggled, this, &BoiteApparence::rafraichir);
    connect(bouton_couleur_, &QPushButton::clicked, this, &BoiteApparence::choisir_couleur);
    connect(bouton_fond_, &QPushButton::clicked, this, &BoiteApparence::choisir_fond);
    connect(origine, &QPushButton::clicked, this, [this] {
        origine_ = true;
        accept();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    rafraichir();
    barre_titre::poser_cadre(this, false, false);
}

BoiteApparence::Json BoiteApparence::valeurs() const
{
    Json a = Json::object();
    a["famille"] = police_->currentFont().family().toStdString();
    a["gras"] = gras_->isChecked();
    a["italique"] = italique_->isChecked();
    a["taille"] = taille_->value();
    a["couleur"] = couleur_.name().toStdString();
    a["fond"] = fond_perso_->isChecked() ? fond_.name().toStdString() : std::string();
    return a;
}

std::optional<BoiteApparence::Json> BoiteApparence::resultat() const
{
    if (origine_)
        return std::nullopt;
    return valeurs();
}

void BoiteApparence::rafraichir()
{
    const QString pastille = QStringLiteral("QPushButton { background-color: %1; border: 1px solid #888; }");
    bouton_couleur_->setStyleSheet(pastille.arg(couleur_.name()));
    bouton_fond_->setEnabled(fond_perso_->isChecked());
    bouton_fond_->setStyleSheet(pastille.arg(fond_.name()));
    apercu_->setStyleSheet(barres::feuille_apparence(valeurs()));
}

void BoiteApparence::choisir_couleur()
{
    const QColor choisie =
        QColorDialog::getColor(couleur_, this, QStringLiteral("Couleur du texte du bouton"));
    if (!choisie.isValid())
        return;
    couleur_ = choisie;
    rafraichir();
}

void BoiteApparence::choisir_fond()
{
    const QColor choisie =
        QColorDialog::getColor(fond_, this, QStringLiteral("Couleur du fond du bouton"));
    if (!choisie.isValid())
        return;
    fond_ = choisie;
    if (fond_perso_->isChecked())
        rafraichir();
    else
        fond_perso_->setChecked(true);
}
