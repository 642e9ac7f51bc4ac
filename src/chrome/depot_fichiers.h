#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace depot {

/// What a toolbar button carries while it is dragged: never taken for files.
inline const QString MIME_BOUTON = QStringLiteral("application/x-velinor-bouton");

/// The local files a drag carries, in its order; none for a toolbar button or
/// for anything that is not a list of local files.
QStringList fichiers(const QMimeData *donnees);

/// Whether `chemin` names a layout file (".velinor", any case).
bool est_velinor(const QString &chemin);

} // namespace depot

/// Lets files from the file manager be dropped anywhere on one window. The
/// copy cursor shows while the window can take them (`disponible`, and no
/// other window modal above it), the forbidden one otherwise; a drop hands
/// the paths to `recevoir` once the drag has ended, so that the file manager
/// is never held while the window works. Other drags pass untouched.
class DepotFichiers : public QObject
{
    Q_OBJECT
public:
    DepotFichiers(QWidget *fenetre, std::function<bool()> disponible,
                  std::function<void(const QStringList &)> recevoir);

    /// Whether the window would take a drop now.
    bool accepte_maintenant() const;

protected:
    bool eventFilter(QObject *cible, QEvent *event) override;

private:
    QWidget *fenetre_;
    std::function<bool()> disponible_;
    std::function<void(const QStringList &)> recevoir_;
};
