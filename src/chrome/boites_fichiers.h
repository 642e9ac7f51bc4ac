#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

/// Every file dialog of the program. Where the platform has no dialog of its own, Qt's
/// shows dates, sizes and kinds in French whatever the system's language, opens at a
/// comfortable size and comes back at the size the user last gave it (kept in the
/// settings under `boite_fichiers`).
namespace boites_fichiers {

inline constexpr QSize TAILLE_DEFAUT{900, 600};

QString ouvrir(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre);
QStringList ouvrir_plusieurs(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre);
QString enregistrer(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre);
QString dossier(QWidget *parent, const QString &titre, const QString &depart);

/// French columns and the remembered size on a dialog made elsewhere; run it with `executer`.
void preparer(QFileDialog *boite);
/// Runs a prepared dialog and remembers its size; its result code.
int executer(QFileDialog *boite);

/// `voulue` (the default when empty) kept within `ecran`.
QSize taille_dans(QSize voulue, const QRect &ecran);

} // namespace boites_fichiers
