#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

/// Points this process's temporary, cache, configuration, data and runtime
/// folders (and so those of the programs it starts) into `racine`, so that a
/// test never meets what other programs leave in the shared ones.
inline void isoler_dossiers(const QString &racine)
{
    const std::pair<const char *, const char *> dossiers[] = {
        {"TMPDIR", "tmp"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}};
    for (const auto &[variable, nom] : dossiers) {
        const QString chemin = QDir(racine).filePath(QString::fromLatin1(nom));
        QDir().mkpath(chemin);
        QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(chemin));
    }
}

/// Whether process `pid` is still running (a zombie waiting to be reaped counts as ended).
inline bool processus_vivant(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray ligne = stat.readAll();
    const qsizetype fin_du_nom = ligne.lastIndexOf(')');
    return fin_du_nom >= 0 && ligne.size() > fin_du_nom + 2 && ligne.at(fin_du_nom + 2) != 'Z';
}

/// Pids of the running processes whose command line mentions `texte`.
inline QList<qint64> processus_mentionnant(const QByteArray &texte)
{
    QList<qint64> trouves;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &nom : pids) {
        bool nombre = false;
        const qint64 pid = nom.toLongLong(&nombre);
        if (!nombre)
            continue;
        QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (ligne.open(QIODevice::ReadOnly) && ligne.readAll().contains(texte) && processus_vivant(pid))
            trouves << pid;
    }
    return trouves;
}
