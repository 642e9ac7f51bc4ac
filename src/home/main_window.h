#pragma once

#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/workers.h"
#include "originaux/original.h"

#include <QMainWindow>
#include <QPixmap>

#include <atomic>
#include <functional>
#include <memory>

class Chargement;
class LoadingOverlay;
class PrintEditorDialog;
class QPushButton;

/// The home window: opens files and layouts, and hosts the load gate.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// The load gate: the file's pages, or throws with a French message. Runs on the load thread.
    Resultat load_as_pixmap(const QString &chemin);
    Resultat _charger(const QString &chemin);
    /// The reader a batch runs on the load thread (also the workshop's additions).
    LoadWorker::Loader lecteur() const;

    void run();
    void run_with_paths(const QStringList &chemins);

    bool chargement_en_cours() const;
    /// A batch or a layout is loading, or a batch's pages wait for the workshop.
    bool occupee() const;

    /// The unknown-format dialog over `parent` (this window when none), once,
    /// if a file of the last batch was of an unknown format.
    void dire_format_inconnu(QWidget *parent = nullptr);

    // Printing, the work loop and layout files.
    bool print_final(PrintEditorDialog *dlg);
    QString _fichier_pdf();
    void _montrer_le_pdf(const QString &chemin);
    void boucle_mise_en_page(PrintEditorDialog *dlg);
    bool apres_impression(PrintEditorDialog *dlg);
    void import_velinor();
    /// Opens the layout saved in `chemin` in a new workshop, then the work loop.
    void ouvrir_velinor(const QString &chemin);
    /// Files from the desktop (command line, drop): each layout opens in turn,
    /// then the other files load as with the open button.
    void ouvrir_chemins(const QStringList &chemins);

    /// Ends the application once the work loop has closed the home window.
    std::function<void()> quitter_application;

signals:
    /// A batch has ended; `pages` images came back.
    void chargement_termine(int pages);

private:
    void _on_load_finished(const Lot &pages, const QStringList &erreurs);
    /// The work loop over the pages of the batch just received.
    void ouvrir_atelier();
    void _open_options();
    void _open_aide();
    QWidget *construire_barre_haut();
    QWidget *construire_corps();
    void activer_boutons(bool actifs);
    void accepter_les_depots();

    Chargement *chargement_;
    LoadingOverlay *overlay_ = nullptr;
    /// A layout file is being read or built.
    bool ouverture_en_cours_ = false;
    /// Set by a reader on the load thread; shared so that a reader let go at
    /// close never writes into a destroyed window.
    std::shared_ptr<format_inconnu::Inconnus> format_inconnu_ = std::make_shared<format_inconnu::Inconnus>();
    /// Pages received, until the workshop takes them.
    QList<Original> pages_recues_;
    QPushButton *bouton_ouvrir_ = nullptr;
    QPushButton *bouton_importer_ = nullptr;
};
