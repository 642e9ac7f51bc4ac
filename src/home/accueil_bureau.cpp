// The home window's ways in from the desktop: files dropped on it and paths
// given on the command line.

#include "main_window.h"

#include "chrome/depot_fichiers.h"

void MainWindow::accepter_les_depots()
{
    // One load at a time, as with the open button.
    new DepotFichiers(
        this, [this] { return !occupee(); },
        [this](const QStringList &chemins) { ouvrir_chemins(chemins); });
}

void MainWindow::ouvrir_chemins(const QStringList &chemins)
{
    QStringList mises_en_page;
    QStringList autres;
    for (const QString &chemin : chemins)
        (depot::est_velinor(chemin) ? mises_en_page : autres) << chemin;
    const bool visible = isVisible();
    for (const QString &chemin : std::as_const(mises_en_page)) {
        ouvrir_velinor(chemin);
        // Its work loop may have ended the program: nothing more opens then.
        if (visible && !isVisible())
            return;
    }
    run_with_paths(autres);
}
