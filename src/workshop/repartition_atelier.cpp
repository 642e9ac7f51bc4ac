/*
 * Runs the workshop's spreading of images N to a sheet. _repartir takes the elements in the
 * reading order _a_repartir gives and finds the sheets they may use. It adds sheets when short,
 * sets each element in its cell and stores the Case on it. Then it removes the sheets it emptied
 * and records one undo point. _en_grille finds which elements still sit in a cell, by their stored
 * Case or, on sheets with none stored, by recognising a grid.
 */
#include "print_editor_dialog.h"

#include "workshop/operations_feuilles.h"
#include "workshop/paper_item.h"
#include "workshop/repartition.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>

// The workshop's "Répartir": the chosen elements, or all, N to a sheet in a grid.

QList<ResizablePixmapItem *> PrintEditorDialog::_a_repartir() const
{
    const QList<ResizablePixmapItem *> tous = _items();
    QList<ResizablePixmapItem *> choisis;
    for (ResizablePixmapItem *element : tous)
        if (element->isSelected())
            choisis << element;
    // With nothing selected, every element is spread.
    const QList<ResizablePixmapItem *> &cibles = choisis.isEmpty() ? tous : choisis;

    QList<QRectF> pages;
    for (const PaperItem *feuille : papers)
        pages << feuille->scene_page_rect();
    const QHash<const ResizablePixmapItem *, EnGrille> grille = _en_grille();
    QList<repartition::Lu> lus;
    for (const ResizablePixmapItem *element : cibles) {
        const QRectF rect = element->mapRectToScene(element->rect);
        const std::optional<int> feuille = feuilles::proprietaire(rect.center(), pages);
        // Still in its grid: read by its cell, whatever a format change did to its place.
        std::optional<int> rang;
        if (const auto trouve = grille.constFind(element); trouve != grille.cend())
            rang = trouve->place.rang;
        // `_items` lists the topmost first.
        lus.append({feuille, rect, int(tous.size() - 1 - tous.indexOf(element)), rang});
    }
    QList<ResizablePixmapItem *> ordre;
    for (int i : repartition::ordre_de_lecture(lus))
        ordre << cibles[i];
    return ordre;
}

QList<int> PrintEditorDialog::_feuilles_libres(const QList<ResizablePixmapItem *> &cibles) const
{
    // From the first sheet holding one of them on: the sheets holding nothing but what moves.
    QList<QRectF> pages;
    for (const PaperItem *feuille : papers)
        pages << feuille->scene_page_rect();
    // depart starts past the last sheet. If no target's centre lies on a sheet, it falls back to
    // 0, so every sheet is a candidate.
    int depart = int(papers.size());
    for (const ResizablePixmapItem *element : cibles)
        if (const auto f = feuilles::proprietaire(element->mapRectToScene(element->rect).center(), pages))
            depart = std::min(depart, *f);
    if (depart == papers.size())
        depart = 0;
    QList<bool> occupee(papers.size(), false);
    // Only elements that are not being spread mark a sheet as taken, so a sheet holding nothing
    // but targets is reused.
    for (const ResizablePixmapItem *element : _items())
        if (!cibles.contains(element))
            if (const auto f = feuilles::proprietaire(element->mapRectToScene(element->rect).center(), pages))
                occupee[*f] = true;
    QList<int> libres;
    for (int i = depart; i < papers.size(); ++i)
        if (!occupee[i])
            libres << i;
    return libres;
}

void PrintEditorDialog::_repartir(int par_feuille)
{
    // An upright sheet is passed only to reject counts that have no grid.
    if (!repartition::grille(par_feuille, true))
        return;
    const QList<ResizablePixmapItem *> cibles = _a_repartir();
    if (cibles.isEmpty())
        return;
    // A change still waiting for its undo point keeps its own.
    _valider_historique();

    // Taken before anything moves, then compared with occupancy afterwards to find the sheets this
    // spreading emptied.
    const QList<bool> occupees_avant = _feuilles_occupees();
    QList<int> libres = _feuilles_libres(cibles);
    const int besoin = repartition::feuilles_necessaires(int(cibles.size()), par_feuille);
    // New sheets are filled in order: none of them is left empty.
    if (const int manque = besoin - int(libres.size()); manque > 0) {
        const int avant = int(papers.size());
        // The new sheets come after the existing ones, so their indices run on from avant.
        ajouter_feuilles(manque);
        for (int k = 0; k < manque; ++k)
            libres << avant + k;
    }
    // A sheet read back from a layout file with a grid on it was filled by a spreading too.
    QList<bool> remplies;
    for (const PaperItem *feuille : std::as_const(papers))
        remplies << feuille->remplie_par_repartir;
    // Read before any element moves, so this marks the sheets that held grids beforehand.
    for (const EnGrille &place : _en_grille())
        remplies[place.feuille] = true;
    for (int i = 0; i < cibles.size(); ++i) {
        // 5 images at 2 per sheet use libres[0], libres[0], libres[1], libres[1] and libres[2].
        PaperItem *feuille = papers[libres[i / par_feuille]];
        const repartition::Case place{par_feuille, i % par_feuille};
        ResizablePixmapItem *element = cibles[i];
        element->marquer_colle(false);
        _poser_dans_case(element, repartition::cellule(feuille->scene_page_rect(), par_feuille, place.rang));
        // The stored Case lets _en_grille recognise the element by its cell later.
        element->repartie = place;
        feuille->remplie_par_repartir = true;
    }
    // Sheets an earlier spreading filled and this one emptied would print blank.
    _retirer_feuilles(repartition::feuilles_videes(remplies, occupees_avant, _feuilles_occupees()));
    _fit_view();
    // One action, one undo point, recorded now.
    _valider_historique();
}

void PrintEditorDialog::_poser_dans_case(ResizablePixmapItem *element, const QRectF &cellule)
{
    element->_set_display_size(cellule.width(), cellule.height());
    const QSizeF taille = element->rect.size();
    // The size kept after resizing can fall short of the cell on one side. Centring it puts it
    // where dans_sa_case expects it.
    element->setPos(cellule.center() - QPointF(taille.width() / 2, taille.height() / 2));
}

QList<bool> PrintEditorDialog::_feuilles_occupees() const
{
    const QList<QRectF> pages = _rects_feuilles();
    QList<bool> occupees(pages.size(), false);
    for (const ResizablePixmapItem *element : _items())
        if (const auto f = feuilles::proprietaire(element->mapRectToScene(element->rect).center(), pages))
            occupees[*f] = true;
    return occupees;
}

QHash<const ResizablePixmapItem *, PrintEditorDialog::EnGrille> PrintEditorDialog::_en_grille() const
{
    const QList<QRectF> pages = _rects_feuilles();
    QHash<const ResizablePixmapItem *, EnGrille> grille;
    QList<QList<const ResizablePixmapItem *>> sans_case(pages.size());
    QList<bool> retenue(pages.size(), false);
    for (const ResizablePixmapItem *element : _items()) {
        const QRectF rect = element->mapRectToScene(element->rect);
        const std::optional<int> feuille = feuilles::proprietaire(rect.center(), pages);
        // An element lying on no sheet is ignored.
        if (!feuille)
            continue;
        if (!element->repartie) {
            sans_case[*feuille] << element;
            continue;
        }
        // A sheet holding any stored Case is never searched for a recognised grid, even when that
        // element has left its cell.
        retenue[*feuille] = true;
        if (repartition::dans_sa_case(rect, pages[*feuille], *element->repartie))
            grille.insert(element, {*feuille, *element->repartie});
    }
    for (int f = 0; f < pages.size(); ++f) {
        if (retenue[f] || sans_case[f].isEmpty())
            continue;
        QList<QRectF> rects;
        for (const ResizablePixmapItem *element : std::as_const(sans_case[f]))
            rects << element->mapRectToScene(element->rect);
        // The cases come in the order of sans_case[f], so index i pairs each element with its
        // cell.
        if (const auto cases = repartition::grille_reconnue(rects, pages[f]))
            for (int i = 0; i < cases->size(); ++i)
                grille.insert(sans_case[f][i], {f, (*cases)[i]});
    }
    return grille;
}
