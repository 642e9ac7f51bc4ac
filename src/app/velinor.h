#pragma once

#include <QString>
#include <QStringList>

class QApplication;

/// Start-up of the program, step by step.
namespace velinor {

/// Removes the Qt path variables that another installation may have left.
void nettoyer_environnement();

/// Raises the image reader's allocation limit so large photos and scans decode.
void regler_lecture_images();

/// The arguments that name an existing file, in their order.
QStringList filtrer_arguments(const QStringList &arguments);

/// Path of velinor.ico beside the program, or "" when it is not there.
QString chemin_icone();

/// Style, icon, palette, style sheet and fonts on a fresh application.
void preparer_application(QApplication &app);

/// The whole start-up; returns the process's exit code.
int demarrer(int argc, char **argv);

} // namespace velinor
