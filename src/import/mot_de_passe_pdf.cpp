#include "mot_de_passe_pdf.h"

#include "import/erreurs.h"
#include "import/pont.h"
#include "chrome/barre_titre.h"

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

// The password typed, or nothing when the user cancels. Interface thread.
std::optional<QString> demander(const QString &nom, bool de_nouveau)
{
    QPointer<QDialog> dialogue = new QDialog(pont::parent_des_questions());
    dialogue->setWindowTitle(QStringLiteral("🔒  Mot de passe du PDF"));
    dialogue->setWindowFlags(dialogue->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *colonne = new QVBoxLayout(dialogue);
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

void deverrouiller(QPdfDocument &document, const QString &chemin)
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
        if (document.load(chemin) != QPdfDocument::Error::IncorrectPassword)
            return;
    }
    throw ErreurLecture(message_protege());
}

} // namespace mot_de_passe_pdf
