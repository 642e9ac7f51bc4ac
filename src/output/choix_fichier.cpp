#include "choix_fichier.h"
#include "chrome/boites_fichiers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace choix_fichier {

QString fichier_a_ecrire(QWidget *parent, const QString &titre, const QString &propose, const QString &filtre,
                         const std::function<QString(const QString &)> &completer)
{
    QString depart = propose;
    for (;;) {
        const QString choisi = boites_fichiers::enregistrer(parent, titre, depart, filtre);
        if (choisi.isEmpty())
            return QString();
        const QString chemin = completer(choisi);
        // The dialog asked about the name it returned, not about the completed one.
        // A folder is never replaced: writing over it fails and says so.
        const QFileInfo existant(chemin);
        if (chemin == choisi || !existant.exists() || existant.isDir() || remplacer(parent, titre, chemin))
            return chemin;
        depart = chemin;
    }
}

bool remplacer(QWidget *parent, const QString &titre, const QString &chemin)
{
    return QMessageBox::warning(parent, titre,
                                QStringLiteral("« %1 » existe déjà.\nVoulez-vous le remplacer ?")
                                    .arg(QFileInfo(chemin).fileName()),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace choix_fichier
