/*
 * Drives duplication from the workshop window. An element belongs to the first sheet whose page
 * rectangle contains its centre, and a page is eligible when exactly one element belongs to it.
 * _dupliquer explains a refusal when no page is eligible. It duplicates a single eligible page
 * directly, and otherwise asks ChoixPagesDialog which eligible pages to fill. _dupliquer_sur
 * deletes a page's elements and refills the page through duplication::remplir. The count stored by
 * _dupliquer lets _repeter_duplication lay page 0 out again.
 */
#include "print_editor_dialog.h"

#include "workshop/choix_pages.h"
#include "workshop/duplication.h"
#include "workshop/paper_item.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QMessageBox>

// The workshop's duplication: a page's one image turned into a grid of copies.

namespace {

/// The first sheet, in row order, whose page holds `point`.
std::optional<int> feuille_de(const QList<PaperItem *> &papers, const QPointF &point)
{
    // When page rectangles overlap, the lowest index wins.
    for (int i = 0; i < papers.size(); ++i)
        if (papers[i]->scene_page_rect().contains(point))
            return i;
    return std::nullopt;
}

QPointF centre(const ResizablePixmapItem *element)
{
    // The rectangle is mapped to scene coordinates, so membership follows where the element's
    // middle lies, whatever its transform.
    return element->mapRectToScene(element->rect).center();
}

} // namespace

QList<ResizablePixmapItem *> PrintEditorDialog::_elements_de_page(int index) const
{
    QList<ResizablePixmapItem *> elements;
    // An index out of range gives an empty list rather than failing.
    if (index < 0 || index >= papers.size())
        return elements;
    const QRectF page = papers[index]->scene_page_rect();
    // An element straddling two pages counts only for the page that holds its centre; one centred
    // off every page belongs to none.
    for (ResizablePixmapItem *element : _items())
        if (page.contains(centre(element)))
            elements << element;
    return elements;
}

QList<int> PrintEditorDialog::_pages_dupliquables() const
{
    QList<int> pages;
    for (int i = 0; i < papers.size(); ++i)
        if (_elements_de_page(i).size() == 1)
            pages << i;
    return pages;
}

int PrintEditorDialog::_active_sheet_index() const
{
    const QList<ResizablePixmapItem *> elements = _items();
    // With a selection, only selected elements decide the active sheet; without one, every element
    // does. The first element whose centre lies on a sheet wins, and sheet 0 is the fallback.
    const bool choix = std::any_of(elements.begin(), elements.end(),
                                   [](const ResizablePixmapItem *e) { return e->isSelected(); });
    for (const ResizablePixmapItem *element : elements) {
        if (choix && !element->isSelected())
            continue;
        if (const std::optional<int> feuille = feuille_de(papers, centre(element)))
            return *feuille;
    }
    return 0;
}

QString PrintEditorDialog::_nom_element(int index) const
{
    const QList<ResizablePixmapItem *> elements = _elements_de_page(index);
    // The label uses the origin of the page's first element; an empty page gets the plain "Page
    // n".
    return duplication::nom_page(index, elements.isEmpty() ? std::nullopt
                                                           : elements.first()->origine);
}

void PrintEditorDialog::_expliquer_refus()
{
    QList<int> comptes;
    for (int i = 0; i < papers.size(); ++i)
        comptes << int(_elements_de_page(i).size());
    QMessageBox::information(this, QStringLiteral("Dupliquer"), duplication::texte_refus(comptes));
}

void PrintEditorDialog::_dupliquer(int copies)
{
    // Only validity matters here, so the orientation passed is arbitrary; an unknown count does
    // nothing at all.
    if (!duplication::grille(copies, true))
        return;
    const QList<int> eligibles = _pages_dupliquables();
    if (eligibles.isEmpty()) {
        _expliquer_refus();
        return;
    }
    QList<int> cibles = eligibles;
    // A single eligible page is duplicated without asking.
    if (eligibles.size() > 1) {
        const int active = _active_sheet_index();
        QList<QPair<int, QString>> pages;
        for (int index : eligibles)
            pages.append({index, _nom_element(index)});
        // The active sheet is preselected when it is eligible, otherwise the first eligible page.
        ChoixPagesDialog choix(pages, copies, eligibles.contains(active) ? active : eligibles.first(),
                               this);
        const std::optional<QList<int>> choisies = choix.choisir();
        // Cancelling duplicates nothing and leaves the remembered count unchanged.
        if (!choisies)
            return;
        cibles = *choisies;
    }
    for (int index : std::as_const(cibles))
        _dupliquer_sur(index, copies);
    // Remembered for _repeter_duplication.
    derniere_duplication_ = copies;
}

void PrintEditorDialog::_dupliquer_sur(int index, int copies)
{
    if (index < 0 || index >= papers.size())
        return;
    // The page rectangle is read before any element is deleted.
    const QRectF page = papers[index]->scene_page_rect();
    const QList<ResizablePixmapItem *> elements = _elements_de_page(index);
    if (elements.isEmpty() || !duplication::grille(copies, true))
        return;
    QList<duplication::Source> sources;
    // The sources are gathered before qDeleteAll, because the elements they come from are
    // destroyed on the next step.
    for (const ResizablePixmapItem *element : elements)
        sources.append({element->original, element->_apercu_cache, element->origine});
    // Deleting an element takes its handles with it.
    qDeleteAll(elements);
    // The new elements now belong to the scene; the returned list is not needed here.
    duplication::remplir(*scene, page, sources, copies);
}

void PrintEditorDialog::_repeter_duplication()
{
    // Only a grid of one image's copies is laid out again: anything else on the
    // page (a picture added since) would be lost, so it keeps its place instead.
    const QList<ResizablePixmapItem *> elements = _elements_de_page(0);
    // Only page 0 is considered. Fewer than two elements is not a grid, and without a count from
    // an earlier duplication there is nothing to repeat.
    if (elements.size() < 2 || !derniere_duplication_)
        return;
    const Original &modele = elements.first()->original;
    for (const ResizablePixmapItem *element : elements)
        if (element->original != modele)
            return;
    _dupliquer_sur(0, *derniere_duplication_);
}
