/*
 * Implements reordering, copying, pasting and deleting of sheets for the print editor. Pure index
 * and geometry helpers live in feuilles, and the PrintEditorDialog methods apply them. Each change
 * to the sheet list first records, through _releve_contenu, which sheet owns each element and its
 * offset from that sheet's corner. It then changes papers, relays the sheets with _layout_sheets,
 * and calls _reposer_contenu with a mapping from old to new index, so images follow their sheet.
 * Elements on the desk keep their place.
 */
#include "operations_feuilles.h"

#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace feuilles {

// When rectangles overlap, the first in list order wins.
std::optional<int> proprietaire(const QPointF &centre, const QList<QRectF> &feuilles)
{
    for (int i = 0; i < feuilles.size(); ++i)
        if (feuilles[i].contains(centre))
            return i;
    return std::nullopt;
}

// This assumes sheets are listed left to right and keeps the rank after the last centre passed.
// For example, with centres at 100, 300 and 500, x = 350 gives rank 2.
int index_insertion(double x, const QList<QRectF> &feuilles)
{
    int rang = 0;
    for (int i = 0; i < feuilles.size(); ++i)
        if (x > feuilles[i].center().x())
            rang = i + 1;
    return rang;
}

std::optional<QLineF> trait_insertion(int rang, const QList<QRectF> &feuilles)
{
    if (feuilles.isEmpty())
        return std::nullopt;
    // The line runs from the highest top to the lowest bottom of all sheets, so sheets of
    // different heights are all covered.
    double haut = feuilles.first().top();
    double bas = feuilles.first().bottom();
    for (const QRectF &r : feuilles) {
        haut = std::min(haut, r.top());
        bas = std::max(bas, r.bottom());
    }
    double x;
    // Before the first or after the last sheet, the line sits half a gap outside it; between two
    // sheets, it sits at the middle of the gap.
    if (rang <= 0)
        x = feuilles.first().left() - rangee::GAP / 2;
    else if (rang >= feuilles.size())
        x = feuilles.last().right() + rangee::GAP / 2;
    else
        x = (feuilles[rang - 1].right() + feuilles[rang].left()) / 2;
    return QLineF(x, haut - TRAIT_DESSUS, x, bas + TRAIT_DESSOUS);
}

// For example, with 4 sheets, de = 1 and vers = 3: once sheet 1 is taken out, old index 3 becomes
// 2, so the result is 2. vers = 1 or 2 leaves sheet 1 where it is, so the result is none.
std::optional<int> destination(int de, int vers, int nombre)
{
    if (de < 0 || de >= nombre)
        return std::nullopt;
    vers = std::clamp(vers, 0, nombre);
    if (vers > de)
        --vers;
    if (vers == de)
        return std::nullopt;
    return vers;
}

// For example, with de = 1 and a_la_place = 3: old sheets 2 and 3 become 1 and 2, sheet 1 becomes
// 3, and sheet 0 stays.
int apres_deplacement(int a, int de, int a_la_place)
{
    if (a == de)
        return a_la_place;
    if (de < a && a <= a_la_place)
        return a - 1;
    if (a_la_place <= a && a < de)
        return a + 1;
    return a;
}

// For example, with retirees {1, 3}: a = 4 becomes 2, a = 2 becomes 1, and a = 3 gives none.
std::optional<int> apres_retrait(int a, const QList<int> &retirees)
{
    if (retirees.contains(a))
        return std::nullopt;
    return a - int(std::count_if(retirees.begin(), retirees.end(), [a](int r) { return r < a; }));
}

// A choice's position in the list equals its insertion rank: entry i is before page i + 1, and the
// last entry equals nombre, the end.
QStringList choix_collage(int nombre)
{
    QStringList choix;
    for (int i = 0; i < nombre; ++i)
        choix << QStringLiteral("Avant la page %1").arg(i + 1);
    choix << QStringLiteral("À la fin");
    return choix;
}

} // namespace feuilles

namespace {

QList<QRectF> rectangles(const QList<PaperItem *> &papers)
{
    QList<QRectF> liste;
    liste.reserve(papers.size());
    for (const PaperItem *feuille : papers)
        liste << feuille->scene_page_rect();
    return liste;
}

QPointF centre(const ResizablePixmapItem *element)
{
    // Scene centre of the item's rectangle, which decides which sheet owns it.
    return element->mapRectToScene(element->rect).center();
}

} // namespace

int PrintEditorDialog::feuille_index_insertion(double x) const
{
    return feuilles::index_insertion(x, rectangles(papers));
}

std::optional<QLineF> PrintEditorDialog::trait_insertion(int rang) const
{
    return feuilles::trait_insertion(rang, rectangles(papers));
}

QList<feuilles::ContenuPlace> PrintEditorDialog::_releve_contenu() const
{
    // This must run before papers changes, so the owners are old indices.
    const QList<QRectF> rects = rectangles(papers);
    QList<feuilles::ContenuPlace> releve;
    for (ResizablePixmapItem *element : _items()) {
        feuilles::ContenuPlace place{element, feuilles::proprietaire(centre(element), rects), {}};
        if (place.proprietaire)
            place.decalage = element->pos() - rects[*place.proprietaire].topLeft();
        releve << place;
    }
    return releve;
}

void PrintEditorDialog::_reposer_contenu(const QList<feuilles::ContenuPlace> &releve,
                                         const std::function<std::optional<int>(int)> &nouvel_index)
{
    for (const feuilles::ContenuPlace &place : releve) {
        if (!place.proprietaire)
            continue;
        const std::optional<int> index = nouvel_index(*place.proprietaire);
        // A none from the mapping, or an index out of range, leaves the element where it is.
        if (index && *index >= 0 && *index < papers.size())
            place.element->setPos(papers[*index]->scene_page_rect().topLeft() + place.decalage);
    }
}

void PrintEditorDialog::deplacer_feuille(int de, int vers)
{
    // An invalid source or a move that changes nothing returns before anything is recorded.
    const std::optional<int> cible = feuilles::destination(de, vers, int(papers.size()));
    if (!cible)
        return;
    const QList<feuilles::ContenuPlace> releve = _releve_contenu();
    papers.move(de, *cible);
    _layout_sheets();
    _reposer_contenu(releve, [&](int a) -> std::optional<int> {
        return feuilles::apres_deplacement(a, de, *cible);
    });
}

void PrintEditorDialog::copier_feuille(int index)
{
    if (index < 0 || index >= papers.size())
        return;
    const QRectF page = papers[index]->scene_page_rect();
    // Keeps the page size, plus each image whose centre lies on the page with its offset from the
    // page's corner.
    feuilles::FeuilleCopiee copie{page.width(), page.height(), {}};
    const QList<ResizablePixmapItem *> elements = _items();
    // Bottom first, so that the paste stacks them as they were.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
        const ResizablePixmapItem *element = *it;
        if (!page.contains(centre(element)))
            continue;
        const QPointF decalage = element->pos() - page.topLeft();
        const QPixmap vignette = element->pixmap();
        copie.items.append({element->original, element->_apercu_cache, decalage.x(),
                            decalage.y(), vignette.width(), vignette.height(), element->repartie});
    }
    // Replaces any sheet copied before.
    feuille_copiee_ = std::move(copie);
}

void PrintEditorDialog::coller_feuille()
{
    if (!feuille_copiee_)
        return;
    const QStringList choix = feuilles::choix_collage(int(papers.size()));
    bool ok = false;
    const QString choisi = QInputDialog::getItem(this, QStringLiteral("Coller la page"),
                                                 QStringLiteral("Où insérer la page copiée ?"),
                                                 choix, int(choix.size()) - 1, false, &ok);
    if (!ok)
        return;
    // The list index is the insertion rank, matching the order of choix_collage.
    const int position = int(choix.indexOf(choisi));
    if (position >= 0)
        _inserer_feuille(position, *feuille_copiee_);
}

void PrintEditorDialog::_inserer_feuille(int position, const feuilles::FeuilleCopiee &copie)
{
    position = std::clamp(position, 0, int(papers.size()));
    // Recorded before the new sheet exists, so existing owners keep their old indices.
    const QList<feuilles::ContenuPlace> releve = _releve_contenu();
    auto *feuille = new PaperItem(copie.w, copie.h, position);
    scene->addItem(feuille);
    papers.insert(position, feuille);
    _layout_sheets();
    // Sheets at or after the insertion rank move one place to the right.
    _reposer_contenu(releve, [position](int a) -> std::optional<int> {
        return a >= position ? a + 1 : a;
    });
    const QPointF coin = feuille->scene_page_rect().topLeft();
    for (const feuilles::ImageCopiee &image : copie.items) {
        auto *element = new ResizablePixmapItem(image.original);
        element->_apercu_cache = image.apercu;
        element->repartie = image.repartie;
        element->poser_taille_exacte(image.w, image.h);
        scene->addItem(element);
        // Pasted images are placed at their saved offsets from the new sheet's corner, in saved
        // order, bottom first.
        element->setPos(coin + QPointF(image.dx, image.dy));
    }
    _fit_view();
}

void PrintEditorDialog::supprimer_feuille(int index)
{
    if (index < 0 || index >= papers.size())
        return;
    const QString titre = QStringLiteral("Supprimer la page");
    // At least one page must always remain.
    if (papers.size() == 1) {
        QMessageBox::information(this, titre, QStringLiteral("Il doit rester au moins une page."));
        return;
    }
    const auto reponse = QMessageBox::question(
        this, titre, QStringLiteral("Supprimer la page %1 et tout ce qu'elle porte ?").arg(index + 1),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (reponse != QMessageBox::Yes)
        return;

    QList<feuilles::ContenuPlace> restant;
    for (const feuilles::ContenuPlace &place : _releve_contenu()) {
        // Elements owned by the deleted sheet are deleted with it; the others keep their recorded
        // place and offset.
        if (place.proprietaire == index)
            delete place.element;
        else
            restant << place;
    }
    delete papers.takeAt(index);
    _layout_sheets();
    _reposer_contenu(restant, [index](int a) -> std::optional<int> {
        return a > index ? a - 1 : a;
    });
    _fit_view();
}

void PrintEditorDialog::_retirer_feuilles(const QList<int> &indices)
{
    // Indices out of range and duplicates are dropped. Nothing happens if none remain or if every
    // sheet would go.
    QList<int> retirees;
    for (int i : indices)
        if (i >= 0 && i < papers.size() && !retirees.contains(i))
            retirees << i;
    if (retirees.isEmpty() || retirees.size() >= papers.size())
        return;
    // Removal runs from the highest index down, so the lower indices still point at the right
    // sheets during takeAt.
    std::sort(retirees.begin(), retirees.end());
    const QList<feuilles::ContenuPlace> releve = _releve_contenu();
    for (auto it = retirees.crbegin(); it != retirees.crend(); ++it)
        delete papers.takeAt(*it);
    _layout_sheets();
    // Elements on a removed sheet map to none, so they are not deleted and keep their scene
    // position.
    _reposer_contenu(releve, [&retirees](int a) { return feuilles::apres_retrait(a, retirees); });
}
