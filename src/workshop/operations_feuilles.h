#pragma once

#include <QLineF>
#include <QList>
#include <QPixmap>

#include "originaux/original.h"
#include "workshop/repartition.h"
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <optional>

class ResizablePixmapItem;

/// Reordering, copying, pasting and deleting sheets with the images lying on
/// them: the geometry, without any window.
namespace feuilles {

/// Height above the highest sheet top and below the lowest bottom of the insertion line.
inline constexpr double TRAIT_DESSUS = 24.0;
inline constexpr double TRAIT_DESSOUS = 12.0;

/// Where an element lay before a sheet operation.
struct ContenuPlace {
    ResizablePixmapItem *element = nullptr;
    std::optional<int> proprietaire; ///< none: it lies on the desk
    QPointF decalage;                ///< from the owner's top-left corner
};

/// One image of a copied sheet.
struct ImageCopiee {
    Original original;             ///< the original, shared
    std::optional<QPixmap> apercu; ///< its working copy when it had one, shared
    double dx = 0;
    double dy = 0;
    int w = 0;
    int h = 0;
    /// Its spreading's cell: a pasted grid page is laid out again with the others.
    std::optional<repartition::Case> repartie;
};

/// The sheet clipboard.
struct FeuilleCopiee {
    double w = 0;
    double h = 0;
    QList<ImageCopiee> items;
};

/// The first sheet, in row order, whose rectangle (edges included) holds `centre`.
std::optional<int> proprietaire(const QPointF &centre, const QList<QRectF> &feuilles);

/// The rank (0 … count) at which a sheet dropped at abscissa `x` goes: it
/// changes in the middle of each sheet, not at its edges.
int index_insertion(double x, const QList<QRectF> &feuilles);

/// The vertical segment showing `rang`, or none without sheets.
std::optional<QLineF> trait_insertion(int rang, const QList<QRectF> &feuilles);

/// Where a move takes sheet `de` for the insertion rank `vers` counted before
/// the sheet is taken out; none when nothing moves.
std::optional<int> destination(int de, int vers, int nombre);

/// The new index of old index `a` once sheet `de` went to index `a_la_place`.
int apres_deplacement(int a, int de, int a_la_place);

/// The new index of old index `a` once the sheets `retirees` are taken out; none for one of them.
std::optional<int> apres_retrait(int a, const QList<int> &retirees);

/// The choices of the sheet paste dialog: before each page, then at the end.
QStringList choix_collage(int nombre);

} // namespace feuilles
