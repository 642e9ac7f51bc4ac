#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "chrome/barres_boutons.h"
#include "workshop/historique.h"
#include "workshop/operations_feuilles.h"
#include "workshop/repartition.h"

class EditorView;
class LoadingOverlay;
class OmbreBarre;
class PaperItem;
class Chargement;
class QCloseEvent;
class QGraphicsScene;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class ResizablePixmapItem;

/// The workshop ("Atelier"): a row of sheets in one scene, the images placed
/// on them, the view, and the two bars. Accepting it means printing.
class PrintEditorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double GAP = 56.0;
    /// The box in which a newly loaded image is first shown.
    static constexpr int THUMB = 256;

    /// `pages` cascade on page 1; the list may be empty.
    explicit PrintEditorDialog(const QList<Original> &pages, QWidget *parent = nullptr);
    /// Pages already decoded as pixmaps, each with the provenance noted for it.
    /// (A template, so that `{}` names the list of originals.)
    template <typename = void>
    explicit PrintEditorDialog(const QList<QPixmap> &pages, QWidget *parent = nullptr)
        : PrintEditorDialog(originaux_de(pages), parent)
    {
    }
    static QList<Original> originaux_de(const QList<QPixmap> &pages);
    ~PrintEditorDialog() override;

    QGraphicsScene *scene;
    /// The sheets in printing order; index 0 is page 1.
    QList<PaperItem *> papers;
    EditorView *view;
    /// Leaving the program has been granted.
    bool sortie_demandee = false;
    /// The layout file this workshop was opened from or last saved to; "" when none.
    /// A save proposes it, else a dated name.
    QString chemin_velinor;

    /// Page 1, or none.
    PaperItem *paper() const;
    /// Every element, topmost first.
    QList<ResizablePixmapItem *> _items() const;

    // The row of sheets.
    void _set_sheet_count(int nombre);
    void _layout_sheets();
    QRectF _sheets_rect() const;
    QRectF _sheet_rect(int index) const;
    /// Appends sheets; asks how many when `nombre` is missing or under 1.
    void ajouter_feuilles(std::optional<int> nombre = std::nullopt);
    void _fit_view();
    void recentrer();

    // Zoom.
    void _on_zoom_slider(int pourcent);
    void _on_zoom_spin(int pourcent);
    void _afficher_zoom(int pourcent);
    void _apply_zoom(int pourcent);

    // Paper format and orientation.
    void choisir_format(const QString &nom);
    void format_personnalise();
    static QString _nom_du_format(double largeur, double hauteur);
    void _appliquer_format(const QString &nom, const QSizeF &taille);
    void _toggle_orientation();
    void _afficher_orientation();
    void _refaire_feuilles();

    bool est_portrait() const { return portrait_; }
    const QString &nom_format() const { return nom_format_; }
    /// The upright sheet size in points.
    QSizeF taille_format() const { return taille_format_; }

    // Operations wired to their buttons whose work is done elsewhere.
    /// Opens the options, then repaints the desk whichever way they closed.
    void _ouvrir_options();
    void _ouvrir_aide();

    // Duplication (duplication_atelier.cpp); indices count from 0 for page 1.
    /// Fills eligible pages with `copies` copies of their one image (2, 4, 8 or 16).
    void _dupliquer(int copies);
    /// Replaces the images of sheet `index` by `copies` copies laid out in a grid.
    void _dupliquer_sur(int index, int copies);
    /// The elements whose centre lies on sheet `index`, topmost first.
    QList<ResizablePixmapItem *> _elements_de_page(int index) const;
    /// The sheets that carry exactly one image, in row order.
    QList<int> _pages_dupliquables() const;
    /// The sheet of the first selected element, else of the first element, else 0.
    int _active_sheet_index() const;
    /// The label of an eligible page in the page choice.
    QString _nom_element(int index) const;
    void _expliquer_refus();
    std::optional<int> derniere_duplication() const { return derniere_duplication_; }

    // Spreading (repartition_atelier.cpp).
    /// The selected elements, or all when none is, N to a sheet (1, 2, 4, 6 or 9) in
    /// reading order; sheets are added at the end of the row as needed.
    void _repartir(int par_feuille);
    /// The elements `_repartir` moves, in reading order.
    QList<ResizablePixmapItem *> _a_repartir() const;
    /// The sheets they may fill: from the first sheet holding one of them on, those holding nothing else.
    QList<int> _feuilles_libres(const QList<ResizablePixmapItem *> &cibles) const;
    /// "Une image par feuille" … "9 par feuille", each calling `_repartir`.
    void ajouter_entrees_repartir(QMenu *menu);
    /// An element standing in a spreading's grid: its sheet and its cell.
    struct EnGrille {
        int feuille = 0;
        repartition::Case place;
    };
    /// Every element that still sits in its grid cell. A sheet none of whose elements
    /// remembers a cell (a layout read from its file) is recognised by its geometry.
    QHash<const ResizablePixmapItem *, EnGrille> _en_grille() const;
    /// Fits `element` into `cellule`, centred, as a spreading lays it.
    static void _poser_dans_case(ResizablePixmapItem *element, const QRectF &cellule);
    /// Per sheet, whether an element's centre lies on it.
    QList<bool> _feuilles_occupees() const;

    // Adding documents, saving, leaving (sortie_atelier.cpp).
    /// The load gate used for additions (the home window's); without one, adding is refused.
    void set_chargeur(std::function<QList<Original>(const QString &)> chargeur);
    /// The home window's unknown-format dialog, shown over the given window after an addition.
    void set_dire_format_inconnu(std::function<void(QWidget *)> dire);
    /// Loads files through the parent's load gate onto a new sheet at the end of the row.
    void ajouter_document();
    /// Loads exactly these files onto a new sheet, as the add button does after its dialog.
    void ajouter_chemins(const QStringList &chemins);
    /// A load gate is set and no addition is running.
    bool peut_ajouter() const;
    /// Files dropped on the workshop are added (once a load gate is set).
    void accepter_les_depots();
    void _document_charge(const QList<Original> &images, const QStringList &erreurs);
    bool chargement_en_cours() const;
    /// Saves the layout through a save dialog; true when a file was written.
    bool save_velinor();
    /// The same, its progress shown on `attente` (the home window's card)
    /// while the workshop itself is not shown (after printing).
    bool save_velinor_sous(LoadingOverlay *attente);
    /// Saves to `chemin` without a dialog; false (after telling the user) on failure.
    bool enregistrer_sous(const QString &chemin, LoadingOverlay *attente = nullptr);
    /// Rebuilds the sheets from a layout file's sheet sizes (points).
    void restore_sheets(const QList<QSizeF> &feuilles);
    void marquer_enregistre();
    bool est_enregistre() const;
    bool _rien_a_perdre() const;
    void demander_la_sortie() { sortie_demandee = true; }
    bool _portes_de_sortie();
    /// Escape and "← Retour": back to the home window, asking first when work would be lost.
    void echap();
    /// "🖨️  Imprimer": accepts the workshop; the work loop prints.
    void imprimer();
    void quitter();

    // Undo and redo (historique_atelier.cpp).
    /// Milliseconds between the last change notification and its undo point.
    static constexpr int DELAI_VALIDATION = 250;
    /// Changes that never settle (thumbnails arriving one after another) delay
    /// the undo point at most this long.
    static constexpr int ATTENTE_VALIDATION_MAX = 1000;
    void _installer_historique();
    /// A change notification: the undo point waits for the changes to settle.
    void _scene_changee();
    /// Records the pending change at once, if there is one.
    void _valider_historique();
    void _maj_boutons_historique();
    void annuler();
    void retablir();
    /// The sheets' page rectangles, in row order.
    QList<QRectF> _rects_feuilles() const;
    /// Fits the view when the row is no longer the one of `avant`.
    void _montrer_si_deplacees(const QList<QRectF> &avant);
    /// The present state becomes the start of the history.
    void repartir_de_zero();
    PhotoAtelier photo_etat() const;
    QByteArray signature_etat(const PhotoAtelier &photo) const;
    void restaurer_etat(const PhotoAtelier &photo);
    /// The undo signature of the present state: equal states give equal bytes.
    QByteArray signature_actuelle() const;
    Historique *historique() const { return historique_.get(); }
    QTimer *minuteur_validation() const { return minuteur_validation_; }

    // Sheet operations (operations_feuilles.cpp); indices count from 0 for page 1.
    int feuille_index_insertion(double x) const;
    std::optional<QLineF> trait_insertion(int rang) const;
    void deplacer_feuille(int de, int vers);
    void copier_feuille(int index);
    bool feuille_dans_presse_papiers() const { return feuille_copiee_.has_value(); }
    void coller_feuille();
    void supprimer_feuille(int index);
    QList<feuilles::ContenuPlace> _releve_contenu() const;
    void _reposer_contenu(const QList<feuilles::ContenuPlace> &releve,
                          const std::function<std::optional<int>(int)> &nouvel_index);
    void _inserer_feuille(int position, const feuilles::FeuilleCopiee &copie);
    /// Takes out the sheets `indices` without asking (they hold nothing); the sheets
    /// after them close up with what lies on them. At least one sheet stays.
    void _retirer_feuilles(const QList<int> &indices);

    QLabel *label_feuilles() const { return label_feuilles_; }
    QSlider *zoom_slider() const { return zoom_slider_; }
    QSpinBox *zoom_spin() const { return zoom_spin_; }
    BarreBoutons *barre_haut() const { return barre_haut_; }
    BarreBoutons *barre_bas() const { return barre_bas_; }
    GroupeBarres *groupe_barres() const { return groupe_barres_; }
    OmbreBarre *ombre() const { return ombre_; }

signals:
    /// A point was recorded, undone or redone.
    void historique_modifie();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Saved state and additions (sortie_atelier.cpp).
    /// Writes the layout with the waiting card; false with `erreur` filled when it failed.
    bool _ecrire_velinor(const QString &chemin, QString *erreur, LoadingOverlay *attente);
    std::optional<QByteArray> signature_enregistree_;
    std::function<QList<Original>(const QString &)> chargeur_;
    std::function<void(QWidget *)> dire_format_inconnu_;
    Chargement *chargement_ = nullptr;
    LoadingOverlay *overlay_ = nullptr;
    QPushButton *bouton_document_ = nullptr;
    /// The waiting overlay over the content, made at its first use.
    LoadingOverlay *voile();

    QWidget *construire_barre_haut();
    QWidget *construire_barre_bas();
    BarreBoutons *nouvelle_barre(const QString &nom, const char *bord);
    /// No push button of the window is a default one, those added by others included.
    void sans_bouton_par_defaut();
    QPushButton *bouton(const QString &texte, const QString &nom, const QString &bulle = {});
    void placer_images(const QList<Original> &pages);
    /// Runs the last duplication again on a lone sheet after a format change.
    void _repeter_duplication();

    std::unique_ptr<Historique> historique_;
    QTimer *minuteur_validation_ = nullptr;
    QElapsedTimer validation_attendue_depuis_;
    QPushButton *bouton_annuler_ = nullptr;
    QPushButton *bouton_retablir_ = nullptr;
    std::optional<feuilles::FeuilleCopiee> feuille_copiee_;

    bool portrait_ = true;
    QString nom_format_;
    QSizeF taille_format_;
    std::optional<int> derniere_duplication_;
    bool ajuste_a_l_affichage_ = false;

    GroupeBarres *groupe_barres_ = nullptr;
    BarreBoutons *barre_haut_ = nullptr;
    BarreBoutons *barre_bas_ = nullptr;
    QLabel *label_feuilles_ = nullptr;
    QSlider *zoom_slider_ = nullptr;
    QSpinBox *zoom_spin_ = nullptr;
    QPushButton *bouton_orientation_ = nullptr;
    OmbreBarre *ombre_ = nullptr;
};
