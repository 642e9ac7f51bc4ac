#include "driver_velinor.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace driver_velinor {

QString dossier_donnees()
{
    // Computed once: the folders do not move while the program runs.
    static const QString dossier = [] {
        const QString local = qEnvironmentVariable("LOCALAPPDATA");
        const QString base = local.isEmpty() ? QDir::homePath() : local;
        return QDir(base).filePath(QStringLiteral("Velinor"));
    }();
    return dossier;
}

QString dossier_impressions()
{
    static const QString dossier = QDir(dossier_donnees()).filePath(QStringLiteral("impressions"));
    return dossier;
}

bool _vient_du_driver(const QString &chemin)
{
    if (chemin.isEmpty())
        return false;
    // Links are followed on both sides; only the folder itself counts, not its
    // subfolders. Windows paths compare without regard to case.
    const QFileInfo fichier(chemin);
    const QString resolu = fichier.canonicalFilePath();
    const QString dossier = QFileInfo(dossier_impressions()).canonicalFilePath();
    if (resolu.isEmpty() || dossier.isEmpty())
        return false;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity casse = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity casse = Qt::CaseSensitive;
#endif
    return QFileInfo(resolu).absolutePath().compare(dossier, casse) == 0;
}

bool est_mode_imprimante(const QStringList &arguments)
{
    return arguments.contains(QLatin1String(ARG_GUETTEUR))
        || arguments.contains(QLatin1String(ARG_ADMIN_INSTALLER))
        || arguments.contains(QLatin1String(ARG_ADMIN_DESINSTALLER));
}

#ifndef Q_OS_WIN
int executer_mode_imprimante(const QStringList &arguments)
{
    // The watcher has nothing to watch on a system other than Windows.
    if (arguments.contains(QLatin1String(ARG_GUETTEUR)))
        return 0;
    std::fputs("Velinor : l'imprimante virtuelle ne s'installe que sous Windows.\n", stderr);
    return 2;
}
#endif

} // namespace driver_velinor
