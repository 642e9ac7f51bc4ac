#include "mot_de_passe_pdf.h"

#include "import/erreurs.h"
#include "import/pont.h"
#include "chrome/barre_titre.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace mot_de_passe_pdf {
namespace {

// The window that asked: the active one, else the last visible window (a
// load may run while no window has the focus).
QWidget *fenetre_qui_demande()
{
    if (QWidget *parent = pont::parent_des_questions())
        return parent;
    QWidget *derniere = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            derniere = w;
    return derniere;
}

// The password typed, or nothing when the user cancels. Interface thread.
std::optional<QString> demander(const QString &nom, bool de_nouveau)
{
    QWidget *parent = fenetre_qui_demande();
    QPointer<QDialog> dialogue = new QDialog(parent);
    dialogue->setWindowTitle(QStringLiteral("🔒  Mot de passe du PDF"));
    dialogue->setWindowFlags(dialogue->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *colonne = new QVBoxLayout(dialogue);
    colonne->setContentsMargins(24, 20, 24, 18);
    colonne->setSpacing(10);
    auto *consigne = new QLabel(QStringLiteral("Ce PDF est protégé. Saisissez son mot de passe :"));
    consigne->setObjectName(QStringLiteral("consigne"));
    colonne->addWidget(consigne);
    auto *fichier = new QLabel(nom);
    fichier->setObjectName(QStringLiteral("fichier"));
    fichier->setTextFormat(Qt::PlainText);
    colonne->addWidget(fichier);
    if (de_nouveau) {
        auto *erreur = new QLabel(QStringLiteral("Mot de passe incorrect."));
        erreur->setObjectName(QStringLiteral("incorrect"));
        colonne->addWidget(erreur);
    }
    auto *champ = new QLineEdit;
    champ->setObjectName(QStringLiteral("mot_de_passe"));
    champ->setEchoMode(QLineEdit::Password);
    colonne->addWidget(champ);
    auto *boutons = new QDialogButtonBox;
    boutons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    QObject::connect(boutons, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    QObject::connect(boutons, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    colonne->addWidget(boutons);
    barre_titre::poser_cadre(dialogue, false, false);
    if (parent) {
        // Over the window that asked, not wherever the system would put it.
        dialogue->adjustSize();
        dialogue->move(parent->frameGeometry().center() - dialogue->rect().center());
    }
    champ->setFocus();
    const int reponse = dialogue->exec();
    std::optional<QString> mot;
    if (dialogue && reponse == QDialog::Accepted)
        mot = champ->text();
    delete dialogue;
    return mot;
}

} // namespace

QString message_protege()
{
    return QStringLiteral("protégé par un mot de passe");
}

void deverrouiller(QPdfDocument &document, const QString &chemin, QIODevice &octets)
{
    if (!pont::questions_permises())
        throw ErreurLecture(message_protege());
    const QString nom = QFileInfo(chemin).fileName();
    for (int essai = 0; essai < ESSAIS; ++essai) {
        const bool de_nouveau = essai > 0;
        const std::optional<QString> mot = pont::au_premier_plan([nom, de_nouveau] { return demander(nom, de_nouveau); });
        if (!mot)
            break;
        document.setPassword(*mot);
        document.load(&octets);
        if (document.error() != QPdfDocument::Error::IncorrectPassword)
            return;
    }
    throw ErreurLecture(message_protege());
}

} // namespace mot_de_passe_pdf
