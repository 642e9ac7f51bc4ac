#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QSizeF>

#include <optional>

class EditorView;
class OmbreBarre;
class PaperItem;
class QGraphicsScene;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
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
    explicit PrintEditorDialog(const QList<QPixmap> &pages, QWidget *parent = nullptr);
    ~PrintEditorDialog() override;

    QGraphicsScene *scene;
    /// The sheets in printing order; index 0 is page 1.
    QList<PaperItem *> papers;
    EditorView *view;
    /// Leaving the program has been granted.
    bool sortie_demandee = false;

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
    void annuler() {}
    void retablir() {}
    void ajouter_document() {}
    void _ouvrir_options() {}
    void _ouvrir_aide() {}
    void save_velinor() {}
    void dupliquer(int) {}
    void imprimer() {}
    void quitter() {}

    QLabel *label_feuilles() const { return label_feuilles_; }
    QSlider *zoom_slider() const { return zoom_slider_; }
    QSpinBox *zoom_spin() const { return zoom_spin_; }
    QWidget *barre_haut() const { return barre_haut_; }
    QWidget *barre_bas() const { return barre_bas_; }
    OmbreBarre *ombre() const { return ombre_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *construire_barre_haut();
    QWidget *construire_barre_bas();
    QWidget *nouvelle_barre(const QString &nom, const char *bord);
    QPushButton *bouton(const QString &texte, const QString &nom, const QString &bulle = {});
    void ouvrir_au_clic(QPushButton *bouton, QMenu *menu);
    void placer_images(const QList<QPixmap> &pages);
    /// Runs the last duplication again on a lone sheet after a format change.
    void _repeter_duplication() {}

    bool portrait_ = true;
    QString nom_format_;
    QSizeF taille_format_;
    std::optional<int> derniere_duplication_;
    bool ajuste_a_l_affichage_ = false;

    QWidget *barre_haut_ = nullptr;
    QWidget *barre_bas_ = nullptr;
    QLabel *label_feuilles_ = nullptr;
    QSlider *zoom_slider_ = nullptr;
    QSpinBox *zoom_spin_ = nullptr;
    QPushButton *bouton_orientation_ = nullptr;
    OmbreBarre *ombre_ = nullptr;
};
