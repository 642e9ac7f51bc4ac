#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

/// Writes `contenu` to `nom` inside `dossier`; the full path, or "" on failure.
inline QString ecrire_fichier(const QTemporaryDir &dossier, const QString &nom, const QByteArray &contenu)
{
    QFile f(dossier.filePath(nom));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(contenu);
    return f.fileName();
}
