/*
 * Lays images out N to a sheet in a grid, and reads such layouts back. grille picks the grid
 * shape, cellule cuts a sheet into cells separated by MARGE, and ajuster fits an image into a cell
 * while keeping its proportions; placer chains these three, sending image i to sheet i / N and
 * cell i % N. dans_sa_case and grille_reconnue go the other way, deciding whether elements still
 * sit in the cells of such a grid. ordre_de_lecture joins overlapping elements into blocks and
 * sorts them by sheet, cell and line.
 */
#include "repartition.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace repartition {

std::optional<Grille> grille(int par_feuille, bool portrait)
{
    Grille g;
    switch (par_feuille) {
    case 1: g = {1, 1}; break;
    case 2: g = {1, 2}; break;
    case 4: g = {2, 2}; break;
    case 6: g = {2, 3}; break;
    case 9: g = {3, 3}; break;
    default: return std::nullopt;
    }
    // On a wide sheet the shape swaps: 6 per sheet is 2 × 3 upright and 3 × 2 in landscape.
    if (!portrait)
        std::swap(g.colonnes, g.rangees);
    return g;
}

QRectF cellule(const QRectF &feuille, int par_feuille, int k)
{
    // Orientation is read from the rectangle itself, so a square sheet counts as upright.
    const std::optional<Grille> g = grille(par_feuille, feuille.height() >= feuille.width());
    if (!g)
        return {};
    // A sheet too small for its margins still gives cells of a point.
    const double w = std::max(1.0, (feuille.width() - MARGE * (g->colonnes + 1)) / g->colonnes);
    const double h = std::max(1.0, (feuille.height() - MARGE * (g->rangees + 1)) / g->rangees);
    const int colonne = k % g->colonnes;
    // An index past the grid wraps round: on a 2 × 2 grid, k = 4 gives column 0 and row (4 / 2) %
    // 2 = 0.
    const int rangee = (k / g->colonnes) % g->rangees;
    return {feuille.left() + MARGE + colonne * (w + MARGE), feuille.top() + MARGE + rangee * (h + MARGE), w, h};
}

QRectF ajuster(const QRectF &cellule, const QSizeF &image)
{
    if (image.isEmpty() || cellule.isEmpty())
        return {cellule.center(), QSizeF(0, 0)};
    // The smaller ratio keeps the whole image inside the cell. For example, 400 × 200 into 100 ×
    // 100 gives a scale of 0.25, so the image is 100 × 50, centred with 25 above and below.
    const double echelle = std::min(cellule.width() / image.width(), cellule.height() / image.height());
    const QSizeF taille = image * echelle;
    return {cellule.center() - QPointF(taille.width() / 2, taille.height() / 2), taille};
}

int feuilles_necessaires(int nombre, int par_feuille)
{
    if (nombre <= 0 || par_feuille <= 0)
        return 0;
    // Rounds up: 7 images at 4 per sheet need (7 + 3) / 4 = 2 sheets.
    return (nombre + par_feuille - 1) / par_feuille;
}

QList<Place> placer(const QList<QSizeF> &images, const QList<QRectF> &feuilles, int par_feuille)
{
    QList<Place> places;
    // Only checks that the count has a grid; the orientation passed does not matter here.
    if (!grille(par_feuille, true))
        return places;
    for (int i = 0; i < images.size(); ++i) {
        const int f = i / par_feuille;
        // Images beyond the last sheet given get no place, so the result can be shorter than
        // images.
        if (f >= feuilles.size())
            break;
        places.append({f, ajuster(cellule(feuilles[f], par_feuille, i % par_feuille), images[i])});
    }
    return places;
}

bool dans_sa_case(const QRectF &element, const QRectF &feuille, const Case &c)
{
    const QRectF cadre = cellule(feuille, c.par_feuille, c.rang);
    // A rank outside 0 to par_feuille − 1 is refused, even though cellule would wrap it onto a
    // real cell.
    if (cadre.isEmpty() || c.rang < 0 || c.rang >= c.par_feuille)
        return false;
    // A thumbnail's size is whole points: it falls short of its cell by less than one.
    constexpr double JEU = 0.5;
    const QPointF ecart = element.center() - cadre.center();
    // Three tests: the centres are within 0.5 on both axes, the element lies inside the cell grown
    // by 0.5, and it fills the cell to within 1.5 across or down, as ajuster fills one side.
    return std::abs(ecart.x()) <= JEU && std::abs(ecart.y()) <= JEU
        && cadre.adjusted(-JEU, -JEU, JEU, JEU).contains(element)
        && (cadre.width() - element.width() < 1 + JEU || cadre.height() - element.height() < 1 + JEU);
}

std::optional<QList<Case>> grille_reconnue(const QList<QRectF> &elements, const QRectF &feuille)
{
    if (elements.isEmpty())
        return std::nullopt;
    // Counts are tried smallest first, skipping any with fewer cells than elements. The first
    // count whose cells take every element wins.
    for (int par_feuille : PAR_FEUILLE) {
        if (elements.size() > par_feuille)
            continue;
        QList<Case> cases;
        QList<bool> prise(par_feuille, false);
        // The outer loop stops once an element has found no cell, because cases.size() then lags
        // behind i.
        for (int i = 0; i == cases.size() && i < elements.size(); ++i)
            for (int rang = 0; rang < par_feuille; ++rang)
                if (!prise[rang] && dans_sa_case(elements[i], feuille, {par_feuille, rang})) {
                    prise[rang] = true;
                    cases.append({par_feuille, rang});
                    break;
                }
        if (cases.size() == elements.size())
            return cases;
    }
    return std::nullopt;
}

namespace {

// Blocks of elements that overlap, directly or through others, wherever their centres lie:
// a long cascade runs off its sheet, and is still one pile.
QList<int> blocs(const QList<Lu> &elements)
{
    QList<int> parent(elements.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto racine = [&parent](int i) {
        // Each step points i at its grandparent, which shortens later searches.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // An element in its grid cell is read by its cell: nothing laid over it joins it.
    for (int i = 0; i < elements.size(); ++i)
        for (int j = i + 1; j < elements.size(); ++j)
            if (!elements[i].rang && !elements[j].rang
                && elements[i].rect.intersected(elements[j].rect).isValid())
                parent[racine(j)] = racine(i);
    // Every entry is flattened to its final root, which ordre_de_lecture uses as the block key.
    for (int i = 0; i < elements.size(); ++i)
        parent[i] = racine(i);
    return parent;
}

} // namespace

QList<int> ordre_de_lecture(const QList<Lu> &elements)
{
    struct Bloc {
        int feuille;
        QRectF rect;
        QList<int> membres;
        std::optional<int> rang;
    };
    const QList<int> racines = blocs(elements);
    QList<Bloc> liste;
    QHash<int, int> bloc_de_racine;
    for (int i = 0; i < elements.size(); ++i) {
        const auto trouve = bloc_de_racine.constFind(racines[i]);
        if (trouve == bloc_de_racine.cend()) {
            bloc_de_racine.insert(racines[i], int(liste.size()));
            // Desk elements get sheet 1 << 30, so they sort after every real sheet. A block keeps
            // its first element's rang; elements with a rang never join others, so only
            // single-element blocks carry one.
            liste.append({elements[i].feuille.value_or(1 << 30), elements[i].rect, {i}, elements[i].rang});
        } else {
            // A block is read on the first sheet any of its images lies on.
            Bloc &b = liste[*trouve];
            b.feuille = std::min(b.feuille, elements[i].feuille.value_or(1 << 30));
            b.rect = b.rect.united(elements[i].rect);
            b.membres << i;
        }
    }
    // Inside a block, the order in which they were laid: the lowest first.
    for (Bloc &b : liste)
        std::stable_sort(b.membres.begin(), b.membres.end(),
                         [&](int a, int c) { return elements[a].pile < elements[c].pile; });
    // On a sheet, its grid's cells first, then the rest by place.
    std::stable_sort(liste.begin(), liste.end(), [](const Bloc &a, const Bloc &b) {
        if (a.feuille != b.feuille)
            return a.feuille < b.feuille;
        if (a.rang.has_value() != b.rang.has_value())
            return a.rang.has_value();
        // Grid blocks sort by cell number, the others by top edge.
        return a.rang ? *a.rang < *b.rang : a.rect.top() < b.rect.top();
    });
    // Lines: a block whose top is above the middle of the line's first block is on that line.
    QList<int> ordre;
    for (int debut = 0; debut < liste.size();) {
        const Bloc &tete = liste[debut];
        // A grid block is emitted on its own and never takes part in a line.
        if (tete.rang) {
            ordre << tete.membres;
            ++debut;
            continue;
        }
        int fin = debut + 1;
        // A line whose first block has top 100 and height 200 has its middle at y = 200. The line
        // then takes the next blocks on the same sheet whose top is above 200, and sorts them by
        // left edge.
        while (fin < liste.size() && liste[fin].feuille == tete.feuille
               && liste[fin].rect.top() < tete.rect.center().y())
            ++fin;
        std::stable_sort(liste.begin() + debut, liste.begin() + fin,
                         [](const Bloc &a, const Bloc &b) { return a.rect.left() < b.rect.left(); });
        for (int k = debut; k < fin; ++k)
            ordre << liste[k].membres;
        debut = fin;
    }
    return ordre;
}

QList<int> feuilles_videes(const QList<bool> &remplies, const QList<bool> &occupees_avant,
                           const QList<bool> &occupees_apres)
{
    QList<int> videes;
    // Lists of different lengths are read only up to the shortest.
    const qsizetype n = std::min({remplies.size(), occupees_avant.size(), occupees_apres.size()});
    for (int i = 0; i < n; ++i)
        if (remplies[i] && occupees_avant[i] && !occupees_apres[i])
            videes << i;
    return videes;
}

QString libelle(int par_feuille)
{
    return par_feuille == 1 ? QStringLiteral("Une image par feuille")
                            : QStringLiteral("%1 par feuille").arg(par_feuille);
}

} // namespace repartition
