#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QSizeF>

#include "originaux/original.h"
#include "workshop/repartition.h"

#include <functional>
#include <optional>

/// One element as a snapshot holds it: the original's handle (never its
/// pixels), the shared screen copies and a few numbers.
struct ElementPhoto {
    Original original;
    std::optional<QPixmap> apercu; ///< the working copy, when it was made
    QPixmap vignette;              ///< the display thumbnail, reused when its size is w × h
    double x = 0;
    double y = 0;
    int w = 0;
    int h = 0;
    std::optional<repartition::Case> repartie; ///< not compared: it follows the place
};

/// The whole workshop without a copy of any image.
struct PhotoAtelier {
    bool portrait = true;
    QList<QSizeF> feuilles; ///< sheet sizes in points, in print order
    QList<ElementPhoto> elements; ///< topmost first
    /// Which sheets a spreading filled, in print order; not compared, since no
    /// spreading fills a sheet without moving something onto it.
    QList<bool> remplies;
};

/// The comparable summary of a snapshot: orientation, sheet sizes in order,
/// and the elements sorted (stacking order is no change), positions and sheet
/// sizes rounded to a tenth of a point. Equal states give equal bytes.
QByteArray signature_photo(const PhotoAtelier &photo);

/// Undo and redo by comparing snapshots: no operation declares what it did.
class Historique
{
public:
    static constexpr int PROFONDEUR = 40;

    /// What the workshop supplies.
    struct Hote {
        std::function<PhotoAtelier()> photo_etat;
        std::function<QByteArray(const PhotoAtelier &)> signature_etat;
        std::function<void(const PhotoAtelier &)> restaurer_etat;
    };

    /// The first current snapshot is the host as it is now.
    explicit Historique(Hote hote);

    /// Records a new undo point when the host differs from the current snapshot.
    bool valider();
    bool peut_annuler() const { return !passe_.isEmpty(); }
    bool peut_retablir() const { return !futur_.isEmpty(); }
    bool annuler();
    bool retablir();
    /// Empties past and future; the host as it is now becomes the start.
    void oublier();

    /// The signature of the state the history believes the host is in.
    const QByteArray &signature_courante() const { return courant_.signature; }
    int taille_passe() const { return int(passe_.size()); }
    int taille_futur() const { return int(futur_.size()); }
    bool en_pause() const { return pause_; }

private:
    struct Point {
        PhotoAtelier photo;
        QByteArray signature;
    };

    Point prendre() const;
    void restaurer(const Point &point);

    Hote hote_;
    QList<Point> passe_;
    QList<Point> futur_;
    Point courant_;
    bool pause_ = false;
};
