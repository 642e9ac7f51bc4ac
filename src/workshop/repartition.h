#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "workshop/formats_papier.h"

#include <optional>

/// Spreading images over sheets, N to a sheet in a grid: the rule, without any window.
namespace repartition {

/// Margin at the sheet's edges and between cells: 5 mm, in points.
inline constexpr double MARGE = 5.0 / MM_PAR_POINT;

/// The counts offered, in menu order.
inline constexpr int PAR_FEUILLE[] = {1, 2, 4, 6, 9};

struct Grille {
    int colonnes = 1;
    int rangees = 1;
};

/// The grid for 1, 2, 4, 6 or 9 per sheet: 1 × 1, 1 × 2, 2 × 2, 2 × 3, 3 × 3 on an
/// upright sheet, columns and rows swapped on a sheet wider than tall; none otherwise.
std::optional<Grille> grille(int par_feuille, bool portrait);

/// Cell `k` (row by row, left to right) of the grid for `par_feuille` on `feuille`.
QRectF cellule(const QRectF &feuille, int par_feuille, int k);

/// An image of `image` proportions fitted into `cellule`, centred.
QRectF ajuster(const QRectF &cellule, const QSizeF &image);

/// Sheets needed for `nombre` images at `par_feuille` each.
int feuilles_necessaires(int nombre, int par_feuille);

/// Where image i goes: sheet i / par_feuille of `feuilles`, its cell i % par_feuille.
struct Place {
    int feuille = 0;
    QRectF rect;
};
/// Each image placed on `feuilles` in order; `feuilles` must hold enough sheets.
QList<Place> placer(const QList<QSizeF> &images, const QList<QRectF> &feuilles, int par_feuille);

/// What an element laid out by a spreading remembers: its grid and its cell on its sheet.
/// The cell, not the element's place, keeps the reading order: a change of format or
/// orientation moves the places, never the cells.
struct Case {
    int par_feuille = 1;
    int rang = 0; ///< the cell, row by row, left to right
    bool operator==(const Case &) const = default;
};

/// Whether an element of scene rectangle `element` still sits where its grid put it on
/// `feuille`: centred in its cell, inside it, filling it across or down. One moved or
/// resized by hand since is no longer part of the grid.
bool dans_sa_case(const QRectF &element, const QRectF &feuille, const Case &c);

/// The cells of a spreading's grid on `feuille` that the elements of scene rectangles
/// `elements` sit in, one each and each in a cell of its own; none when they make no such
/// grid. A layout read back from its file remembers no cells: its grids are found so.
std::optional<QList<Case>> grille_reconnue(const QList<QRectF> &elements, const QRectF &feuille);

/// What reading order needs to know of an element.
struct Lu {
    std::optional<int> feuille; ///< the sheet holding its centre; none on the desk
    QRectF rect;                ///< in scene coordinates
    int pile = 0;               ///< stacking rank, 0 for the lowest
    std::optional<int> rang;    ///< its cell, when it still sits in a spreading's grid
};

/// Indices of `elements` in reading order: sheet by sheet (the desk last). On a sheet, the
/// elements still in a spreading's grid come first, in the order of their cells; then the
/// others, line by line, left to right. Other images that overlap one another form one block,
/// placed on the first sheet any of them lies on and read in the order they were laid (the
/// lowest first): a fresh cascade, even one running off its sheet, reads in load order.
QList<int> ordre_de_lecture(const QList<Lu> &elements);

/// The sheets a spreading leaves empty and takes out, in row order: those a spreading had
/// filled before (`remplies`), that held something before this one and hold nothing now.
/// A sheet the user left empty, or never filled by a spreading, stays.
QList<int> feuilles_videes(const QList<bool> &remplies, const QList<bool> &occupees_avant,
                           const QList<bool> &occupees_apres);

/// "Une image par feuille", "4 par feuille".
QString libelle(int par_feuille);

} // namespace repartition
