#pragma once

#include <QString>
#include <QStringList>

/// The virtual printer: its data folders and the process modes it runs.
namespace driver_velinor {

inline constexpr const char *ARG_GUETTEUR = "--guetteur";
inline constexpr const char *ARG_ADMIN_INSTALLER = "--admin-installer";
inline constexpr const char *ARG_ADMIN_DESINSTALLER = "--admin-desinstaller";

/// %LOCALAPPDATA%\Velinor, or ~/Velinor where that variable is unset or
/// empty; read once, at the first call.
QString dossier_donnees();
/// Where received prints are filed: `impressions` in the data folder.
QString dossier_impressions();

/// True when `chemin`, links followed, lies directly in the folder of
/// received prints (not in a subfolder); false on any failure.
bool _vient_du_driver(const QString &chemin);

/// True when one of the printer switches is among `arguments` (program name excluded).
bool est_mode_imprimante(const QStringList &arguments);

/// Runs the printer mode named by `arguments` and returns the process's exit code.
int executer_mode_imprimante(const QStringList &arguments);

} // namespace driver_velinor
