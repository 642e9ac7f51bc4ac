/*
 * Lays out a page as a grid of copies of its images. grille turns the copy count and the sheet's
 * orientation into columns and rows. taille_cellule and cellule split the sheet into equal cells
 * with MARGE around and between them. remplir then creates one element per cell, cycling through
 * the sources and centring each element in its cell. nom_page and texte_refus only build the page
 * labels and the refusal message shown around this.
 */
#include "duplication.h"

#include "workshop/resizable_pixmap_item.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QHash>
#include <QStringList>

namespace duplication {

std::optional<Grille> grille(int copies, bool portrait)
{
    Grille g;
    // Only these four counts are accepted; 3 or 6 copies return none, and callers use that as the
    // test for a valid count.
    switch (copies) {
    case 2: g = {1, 2}; break;
    case 4: g = {2, 2}; break;
    case 8: g = {2, 4}; break;
    case 16: g = {4, 4}; break;
    default: return std::nullopt;
    }
    // On a landscape sheet the two values swap, so 8 copies become 4 columns by 2 rows instead of
    // 2 by 4.
    if (!portrait)
        std::swap(g.colonnes, g.rangees);
    return g;
}

QSizeF taille_cellule(const QSizeF &feuille, const Grille &g)
{
    // Each axis loses one margin more than its cell count: a 600-wide sheet with 2 columns gives
    // (600 − 4 × 3) / 2 = 294 per cell.
    return {(feuille.width() - MARGE * (g.colonnes + 1)) / g.colonnes,
            (feuille.height() - MARGE * (g.rangees + 1)) / g.rangees};
}

QRectF cellule(const QRectF &feuille, const Grille &g, int k)
{
    const QSizeF taille = taille_cellule(feuille.size(), g);
    // Cells are numbered row by row: with 2 columns, k = 3 falls in column 1, row 1.
    const int colonne = k % g.colonnes;
    const int rangee = k / g.colonnes;
    // Each cell starts one margin in, then steps by one cell plus one margin; in the 294 example,
    // column 1 starts at left + 4 + 298.
    return {feuille.left() + MARGE + colonne * (taille.width() + MARGE),
            feuille.top() + MARGE + rangee * (taille.height() + MARGE), taille.width(),
            taille.height()};
}

QPointF coin_centre(const QRectF &cellule, const QSizeF &taille)
{
    // An image larger than the cell gets negative offsets, so it overflows the cell equally on
    // both sides.
    return {cellule.left() + (cellule.width() - taille.width()) / 2,
            cellule.top() + (cellule.height() - taille.height()) / 2};
}

QList<ResizablePixmapItem *> remplir(QGraphicsScene &scene, const QRectF &feuille,
                                     const QList<Source> &sources, int copies)
{
    QList<ResizablePixmapItem *> faites;
    // A square sheet counts as portrait, since height ≥ width.
    const std::optional<Grille> g = grille(copies, feuille.height() >= feuille.width());
    if (!g || sources.isEmpty())
        return faites;
    // Every cell has the same size: one thumbnail per image serves all its copies.
    QHash<qint64, const ResizablePixmapItem *> modeles;
    // With 3 sources and 4 copies, copies 0 to 3 take sources 0, 1, 2, 0.
    for (int k = 0; k < copies; ++k) {
        const Source &source = sources[k % sources.size()];
        auto *element = new ResizablePixmapItem(source.image);
        element->_apercu_cache = source.apercu;
        if (source.origine)
            element->origine = source.origine;
        const QRectF case_k = cellule(feuille, *g, k);
        // Images are keyed by their Original's cle(): the first copy of an image is sized to its
        // cell and kept as the model, and later copies take its thumbnail through
        // reprendre_vignette.
        if (const ResizablePixmapItem *modele = modeles.value(source.image.cle())) {
            element->reprendre_vignette(*modele);
        } else {
            element->_set_display_size(int(case_k.width()), int(case_k.height()));
            modeles.insert(source.image.cle(), element);
        }
        scene.addItem(element);
        // The position is computed from the element's rect after the sizing above, so the centring
        // follows the displayed size.
        element->setPos(coin_centre(case_k, element->rect.size()));
        faites << element;
    }
    return faites;
}

QString nom_page(int index, const std::optional<Origine> &origine)
{
    // The index is zero-based and the label one-based: index 1 reads "Page 2".
    QString nom = QStringLiteral("Page %1").arg(index + 1);
    if (!origine || origine->chemin.isEmpty())
        return nom;
    nom += QStringLiteral("  —  ") + QFileInfo(origine->chemin).fileName();
    // The page within the source file is shown only when that file has more than one page.
    if (origine->pages > 1)
        nom += QStringLiteral(" (page %1)").arg(origine->page);
    return nom;
}

QString texte_refus(const QList<int> &elements_par_page)
{
    QStringList lignes = {
        QStringLiteral("La duplication ne s'applique qu'à une page ne portant qu'un seul élément : "
                       "elle remplit la page de copies de cet élément."),
        QString(), QStringLiteral("Aucune page ne remplit cette condition."), QString()};
    // Only the first PAGES_DETAILLEES sheets get a line each; with 15 sheets, 12 are listed and a
    // last line sums up the other 3.
    const int detaillees = std::min(int(elements_par_page.size()), PAGES_DETAILLEES);
    for (int i = 0; i < detaillees; ++i) {
        const int k = elements_par_page[i];
        lignes << (k == 0 ? QStringLiteral("    Page %1 : vide").arg(i + 1)
                          : QStringLiteral("    Page %1 : %2 éléments").arg(i + 1).arg(k));
    }
    if (elements_par_page.size() > PAGES_DETAILLEES)
        lignes << QStringLiteral("    … et %1 autres pages")
                      .arg(elements_par_page.size() - PAGES_DETAILLEES);
    lignes << QString()
           << QStringLiteral("Pour dupliquer, placez l'élément voulu seul sur une page — au besoin "
                             "en ajoutant une page et en l'y déplaçant.");
    // The empty strings in the list become blank lines in the joined text.
    return lignes.join(QLatin1Char('\n'));
}

} // namespace duplication
