#pragma once

#include "workshop/fond_bureau.h"

#include <QGraphicsView>
#include <QLineF>
#include <QList>
#include <QPixmap>

#include "originaux/original.h"
#include <QPointF>
#include <QTimer>

#include <memory>
#include <optional>

class PaperItem;
class PrintEditorDialog;
class QMenu;
class QRubberBand;
class ResizablePixmapItem;

/// The work surface of the workshop: zoom, panning, rubber band, the sheet
/// drag, keyboard copy and paste, context menus, the desk background, and the
/// schedule that switches the elements between fast and fine rendering.
class EditorView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr double ZOOM_MIN = 0.05;
    static constexpr double ZOOM_MAX = 4.0;
    static constexpr double ZOOM_STEP = 1.15;
    /// Milliseconds between the end of a gesture and the fine rendering.
    static constexpr int DELAI_RENDU_FIN = 160;
    /// Pointer travel (|dx| + |dy|, viewport pixels) under which a press and release is a click.
    static constexpr int SEUIL_CLIC = 4;
    /// Gap in scene units between a copied element and its pasted copy.
    static constexpr double ECART_COLLAGE = 12;

    /// One copied element: shared images, position and display size.
    struct EntreeCopie {
        Original image;
        std::optional<QPixmap> apercu;
        QPointF position;
        int w = 0;
        int h = 0;
    };

    explicit EditorView(QGraphicsScene *scene, QWidget *parent = nullptr);

    /// The workshop window, set by it right after constructing the view.
    PrintEditorDialog *hote = nullptr;

    /// A continuous manipulation begins: fast rendering, no fine rendering pending.
    void debut_rendu_rapide();
    /// A manipulation has ended: the fine rendering follows DELAI_RENDU_FIN later.
    void programmer_rendu_fin();
    /// Forgets the cached desk background, chooses the update mode again and repaints.
    void rafraichir_fond();
    bool rendu_fin_programme() const { return rendu_fin_.isActive(); }
    /// An element or a handle is being dragged with the left button.
    bool manipulation_en_cours() const { return manipulation_; }
    /// Ends a sheet drag without looking at its sheet: the row has been rebuilt.
    void abandonner_geste_feuille();

    /// A zoom factor in whole percent, halves going to the even number.
    static int pourcentage(double zoom);

    /// "{verbe} cet élément" for n ≤ 1, "{verbe} ces {n} éléments" otherwise.
    static QString libelle(const QString &verbe, int n);
    /// Where the paste of an element copied at `position`, `taille` big, goes:
    /// right of it, else below it, else 20 units down and right, so as to
    /// stay on `feuille` (the sheet under its centre, if any).
    static QPointF _place_a_cote(const QPointF &position, const QSizeF &taille,
                                 const std::optional<QRectF> &feuille);

    void _do_copy(const QList<ResizablePixmapItem *> &elements);
    /// Pastes the clipboard beside the originals; the new elements, selected.
    QList<ResizablePixmapItem *> _do_paste();
    void _do_delete(const QList<ResizablePixmapItem *> &cibles);
    const QList<EntreeCopie> &_copied_items() const { return copies_; }
    /// The selected elements, bottom first.
    QList<ResizablePixmapItem *> elements_choisis() const;

    /// The menu a right click at viewport point `ici` opens, or none.
    std::unique_ptr<QMenu> menu_pour(const QPoint &ici);
    /// Whether a left press at viewport point `ici` may pan (desk, sheet, page label).
    bool zone_de_deplacement(const QPoint &ici) const;
    /// Widens the scene rectangle so that the scroll bars can travel every way.
    void _assurer_place();

    /// The insertion line of the sheet drag under way, if any.
    std::optional<QLineF> trait_insertion() const { return trait_; }
    const FondBureau &fond() const { return fond_; }

signals:
    /// The wheel changed the zoom: the new zoom in percent.
    void zoomChanged(int pourcent);
    /// A left press is about to go to an element or a handle.
    void manipulation_commencee();
    /// That press has been released (or lost with the window's activation).
    void manipulation_finie();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct GesteFeuille {
        QPoint depart;
        PaperItem *feuille = nullptr;
        bool seuil_passe = false;
        std::optional<int> rang;
    };

    static ResizablePixmapItem *comme_element(QGraphicsItem *item);
    void rendu_fin();
    void choisir_mode_mise_a_jour();
    void _ouvrir_infos(ResizablePixmapItem *element);

    void debut_deplacement(const QPoint &ici);
    void fin_deplacement(Qt::MouseButton bouton);
    void suite_geste_feuille(const QPoint &ici);
    void fin_geste_feuille();
    void fin_bande();
    void fin_manipulation();

    /// Delete or Backspace: the selected elements go, as with the menu's "Supprimer".
    bool _supprimer_au_clavier(QKeyEvent *event);

    ResizablePixmapItem *element_sous(const QPoint &ici) const;
    PaperItem *feuille_sous(const QPoint &ici) const;
    std::optional<QRectF> feuille_en(const QPointF &point) const;
    std::unique_ptr<QMenu> menu_element(ResizablePixmapItem *element);
    std::unique_ptr<QMenu> menu_feuille(PaperItem *feuille);

    QTimer rendu_fin_;
    QList<EntreeCopie> copies_;
    QRubberBand *bande_;
    std::optional<QPoint> ancre_bande_;
    std::optional<QPoint> pan_depart_;
    std::optional<QPoint> pan_dernier_;
    std::optional<GesteFeuille> geste_feuille_;
    std::optional<QLineF> trait_;
    bool manipulation_ = false;
    FondBureau fond_;
};
