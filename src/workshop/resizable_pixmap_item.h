#pragma once

#include "import/origines.h"
#include "originaux/original.h"
#include "workshop/repartition.h"

#include <QGraphicsPixmapItem>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <array>
#include <optional>

class HandleItem;

/// One placed image (an element): the handle on its original, shared, never
/// modified, whose pixels are asked for only when something needs them; a
/// screen copy at an HD tier; a working copy for resizing; and the display
/// thumbnail, whose size is the element's printed size in points.
class ResizablePixmapItem : public QGraphicsPixmapItem
{
public:
    enum { Type = UserType + 2 };

    explicit ResizablePixmapItem(const Original &original);
    /// An element of a pixmap already decoded, shown whole at first; its
    /// provenance is the one noted for the pixmap.
    explicit ResizablePixmapItem(const QPixmap &pixmap);
    ~ResizablePixmapItem() override;
    int type() const override { return Type; }

    /// The working copy of an original: at most PREVIEW_MAX_SIDE on its longer side.
    static QPixmap _make_preview(const Original &original);
    /// The working copy, made on first use.
    const QPixmap &_preview_pixmap();
    /// Makes the working copy now (a handle press, before the drag).
    void preparer_manipulation();
    /// Fits the element into max_w × max_h, keeping its aspect ratio.
    void _set_display_size(double max_w, double max_h);
    /// Gives the element exactly w × h (paste, history restore, layout file).
    void poser_taille_exacte(double w, double h);
    /// Shows `vignette`, already made at the element's size (a layout's
    /// thumbnail as read): the element takes its size, nothing is decoded.
    void poser_vignette(const QPixmap &vignette) { afficher(vignette); }
    /// The best screen source for an on-screen width in pixels; may be null.
    QPixmap _source_ecran(int largeur_visee);

    void marquer_colle(bool valeur = true);
    void update_handles_pos();
    /// Where the eight handles sit on `r`, in the order of their keys.
    static std::array<QPointF, 8> ancres_poignees(const QRectF &r);
    /// One resize step by the handle `key`; `mouse_pos` in the element's coordinates.
    void handle_move(const QString &key, const QPointF &mouse_pos);
    void fin_redimension();
    /// The display thumbnail is not the one to keep: scaled roughly for a
    /// gesture under way (the release replaces it), or paper standing in for
    /// a thumbnail not made yet. No snapshot or save may keep it.
    bool vignette_grossiere() const { return vignette_grossiere_ || vignette_en_attente(); }
    /// The thumbnail of an original without a cheap reduced copy is made off
    /// the interface thread when the element first shows: meanwhile the
    /// element has its exact size and shows white paper.
    bool vignette_en_attente() const { return vignette_attendue_.isValid(); }
    /// Asks for the awaited thumbnail, once (called when the element is painted).
    void demander_vignette();
    /// The awaited thumbnail has arrived (null: it could not be made).
    void recevoir_vignette(const QPixmap &vignette);
    /// The same thumbnail and size as `modele`, of the same original, awaited with it if need be.
    void reprendre_vignette(const ResizablePixmapItem &modele);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    /// The picture and the handles it paints around it.
    QRectF boundingRect() const override;
    /// The picture alone: the handles take their own presses.
    QPainterPath shape() const override;
    /// Whether a paint covers every pixel of `rect` with opaque colour.
    bool opaque() const;
    /// The pixels of `ecran` (logical coordinates of the painter whose world
    /// transform is `monde`) where the element shows: inside its rectangle and
    /// under no opaque element above it. `avec_poignees`: inside the rectangle
    /// grown by what the handles and the selection outline reach.
    QRegion partie_visible(const QTransform &monde, const QRect &ecran, bool avec_poignees = false) const;

    /// Pixels per inch at the present size on the sheet (0 for an empty image).
    int resolution_impression() const;

    const Original original;
    QPixmap _hd_pixmap;
    int _hd_palier = 0;
    /// Read and written by the history, which keeps it in its snapshots.
    std::optional<QPixmap> _apercu_cache;
    QRectF rect;
    std::optional<Origine> origine;
    bool fraichement_colle = false;
    /// The grid cell a spreading gave it; it counts only while the element still sits there.
    std::optional<repartition::Case> repartie;
    QMap<QString, HandleItem *> handles;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    /// Makes `vignette` the display thumbnail; rect and handles follow.
    void afficher(const QPixmap &vignette, bool grossiere = false);
    /// Whether a thumbnail of the original must wait: no reduced copy and no
    /// pixels in memory, so making one would decode (render) it here.
    bool vignette_differee() const;
    /// Paper of `taille` until the thumbnail of that size arrives.
    void attendre_vignette(const QSize &taille);
    /// Draws `source` over the whole element, but only inside `visible`.
    void dessiner(QPainter *painter, const QPixmap &source, const QRegion &visible) const;
    /// `apparent`: the element's visible pixels, handles included; none: all of them.
    void peindre_image(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget,
                       const std::optional<QRegion> &apparent);
    void peindre_poignees(QPainter *painter, const std::optional<QRegion> &apparent) const;
    /// What shows of the element in this paint, handles included; none when
    /// the painter does not tell (a clip, no device): everything is drawn.
    std::optional<QRegion> partie_apparente(const QPainter *painter) const;
    void mettre_a_jour_poignees();
    /// The low-resolution tool tip follows the size.
    void signaler_resolution();

    bool vignette_grossiere_ = false;
    QSize vignette_attendue_;
    bool vignette_demandee_ = false;
};
