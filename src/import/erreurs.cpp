#include "erreurs.h"

#include <QFile>
#include <QFileInfo>

QString message_composant_manquant(const QString &format, const QString &composant)
{
    return QStringLiteral("Les fichiers %1 demandent %2, qui n'a pas pu être chargé.\n"
                          "Réinstallez Velinor pour rétablir ce composant.")
        .arg(format, composant);
}

void ouvrir_en_lecture(QFile &fichier)
{
    const QFileInfo info(fichier.fileName());
    if (!info.exists())
        throw ErreurAcces(QStringLiteral("fichier introuvable"), false);
    if (info.isDir())
        throw ErreurAcces(QStringLiteral("c'est un dossier, pas un fichier"), false);
    if (fichier.open(QIODevice::ReadOnly))
        return;
    if (fichier.error() == QFileDevice::PermissionsError)
        throw ErreurAcces(QStringLiteral("accès refusé (fichier verrouillé ?)"), true);
    throw ErreurAcces(QStringLiteral("lecture impossible : %1").arg(fichier.errorString()), false);
}

void verifier_lisible(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
}

QByteArray lire_tout(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError)
        throw ErreurAcces(QStringLiteral("lecture impossible : %1").arg(fichier.errorString()), false);
    return octets;
}
