#pragma once

#include "import/aiguillage.h"
#include "import/workers.h"

#include <QMainWindow>
#include <QPixmap>

#include <atomic>

class Chargement;
class QPushButton;

inline const QString OPEN_FILTER = QStringLiteral("Tous les fichiers (*)");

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

    void run();
    void run_with_paths(const QStringList &chemins);

    bool chargement_en_cours() const;
    /// The pages of the last finished batch that reached the workshop step.
    const QList<QPixmap> &dernieres_pages() const { return dernieres_pages_; }

signals:
    /// A batch has ended and its pages are ready (tests and later steps listen).
    void chargement_termine(int pages);

private:
    void _on_load_finished(const Lot &pages, const QStringList &erreurs);
    void _open_options();
    void _open_aide();
    void _importer();
    QWidget *construire_barre_haut();
    QWidget *construire_corps();
    void activer_boutons(bool actifs);

    Chargement *chargement_;
    std::atomic<bool> format_inconnu_{false};
    QPushButton *bouton_ouvrir_ = nullptr;
    QPushButton *bouton_importer_ = nullptr;
    QList<QPixmap> dernieres_pages_;
};
