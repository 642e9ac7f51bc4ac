#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Choosing a file to write, where the program completes the name itself.
namespace choix_fichier {

/// Shows the system save dialog; `completer` turns its answer into the path
/// written (adding the extension). When that names another file than the one
/// the dialog checked and it exists, asks before replacing it; "Non" shows
/// the dialog again. "" when the user gives up.
QString fichier_a_ecrire(QWidget *parent, const QString &titre, const QString &propose, const QString &filtre,
                         const std::function<QString(const QString &)> &completer);

/// "« nom » existe déjà. Voulez-vous le remplacer ?"; true on "Oui" (default "Non").
bool remplacer(QWidget *parent, const QString &titre, const QString &chemin);

} // namespace choix_fichier
