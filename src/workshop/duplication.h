#pragma once

#include "import/origines.h"
#include "originaux/original.h"

#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QGraphicsScene;
class ResizablePixmapItem;

/// A page filled with copies of its image: grids, cells and texts, without any window.
namespace duplication {

/// Points around and between the cells.
inline constexpr double MARGE = 4.0;
/// The sheets listed one by one in the refusal before the rest is summed up.
inline constexpr int PAGES_DETAILLEES = 12;

struct Grille {
    int colonnes = 1;
    int rangees = 1;
};

/// The grid for 2, 4, 8 or 16 copies (1 × 2, 2 × 2, 2 × 4, 4 × 4 in portrait,
/// columns and rows swapped on a sheet wider than tall); none for another count.
std::optional<Grille> grille(int copies, bool portrait);

/// One cell's size on a sheet of `feuille`, margins taken off.
QSizeF taille_cellule(const QSizeF &feuille, const Grille &g);

/// Cell `k` (row by row, left to right) of the grid on the sheet rectangle `feuille`.
QRectF cellule(const QRectF &feuille, const Grille &g, int k);

/// Top-left corner that centres an image of `taille` in `cellule`.
QPointF coin_centre(const QRectF &cellule, const QSizeF &taille);

/// What a copy is made from: the shared original, its working copy if one
/// was made, and its provenance.
struct Source {
    Original image;
    std::optional<QPixmap> apercu;
    std::optional<Origine> origine;
};

/// Adds `copies` elements to `scene`, copy k on source k modulo the number of
/// sources, each fitted to its cell of the sheet `feuille` and centred in it.
/// The new elements in order; none for an unknown count or no source.
QList<ResizablePixmapItem *> remplir(QGraphicsScene &scene, const QRectF &feuille,
                                     const QList<Source> &sources, int copies);

/// A page's label in the page choice: "Page 2  —  photo.jpg", "Page 3  —  rapport.pdf (page 4)".
QString nom_page(int index, const std::optional<Origine> &origine);

/// Why nothing can be duplicated, given the number of images on each sheet.
QString texte_refus(const QList<int> &elements_par_page);

} // namespace duplication
