#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QCoreApplication;

/// Start-up of the program, step by step.
namespace velinor {

/// Removes the Qt path variables that another installation may have left.
void nettoyer_environnement();

/// Raises the image reader's allocation limit so large photos and scans decode.
void regler_lecture_images();

/// The arguments that name an existing file, in their order. The first "--" ends
/// the options: what follows it is a file even when it starts with "--".
QStringList filtrer_arguments(const QStringList &arguments);

/// Why the window cannot start with these arguments (program name excluded): the
/// first one before any "--" that starts with "--" and is neither one of Qt's own
/// options nor ours. Empty when they are fine.
QString refus_des_arguments(const QStringList &arguments);

/// Path of velinor.ico beside the program, or "" when it is not there.
QString chemin_icone();

/// Where Qt's own translations are looked for: Qt's folder, then a
/// "translations" folder beside the program (as a Windows installation has it).
QStringList dossiers_traductions();

/// Loads Qt's French translations ("qtbase_fr") into `app`, so that the file
/// and print dialogs and the standard buttons speak French whatever the
/// system's language. False, and nothing changed, when no file is found.
bool traduire_qt(QCoreApplication &app, const QStringList &dossiers = dossiers_traductions());

/// Style, icon, palette, style sheet, fonts and translations on a fresh application.
void preparer_application(QApplication &app);

/// The whole start-up; returns the process's exit code.
int demarrer(int argc, char **argv);

} // namespace velinor
