/*
 * Handles the editor view's right-click menus and its in-memory clipboard of image elements.
 * contextMenuEvent asks menu_pour for the menu that fits the point: the element menu over an item,
 * the sheet menu over a page, or the host's spreading entries over the bare desk. Without a host,
 * only the element menu can appear. Copy stores each element's original, working preview, position
 * and displayed size in copies_. Paste builds new items from those entries, placed beside their
 * source when the sheet has room. Sheet actions are forwarded to the host dialog.
 */
#include "editor_view.h"

#include "app/config.h"
#include "workshop/infos_dialog.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QMenu>

// The view's element clipboard and its context menus.

QList<ResizablePixmapItem *> EditorView::elements_choisis() const
{
    // Ascending order lists elements bottom first, so a later paste adds them in that order and
    // they stack as before.
    QList<ResizablePixmapItem *> choisis;
    for (QGraphicsItem *item : scene()->items(Qt::AscendingOrder))
        if (ResizablePixmapItem *element = comme_element(item); element && element->isSelected())
            choisis << element;
    return choisis;
}

void EditorView::_do_copy(const QList<ResizablePixmapItem *> &elements)
{
    // Each copy replaces the clipboard; it never adds to it.
    copies_.clear();
    for (const ResizablePixmapItem *element : elements) {
        const QPixmap vignette = element->pixmap();
        // The size restored on paste is that of the displayed pixmap, not of the original.
        copies_.append({element->original, element->_apercu_cache, element->pos(),
                        vignette.width(), vignette.height()});
    }
}

// The copy goes to the right of its source if its whole width fits before the sheet's right edge,
// then below if it fits above the bottom edge, and otherwise 20 units down and right. With no
// sheet, the right side is always chosen.
QPointF EditorView::_place_a_cote(const QPointF &position, const QSizeF &taille,
                                  const std::optional<QRectF> &feuille)
{
    const double x = position.x(), y = position.y();
    const double w = taille.width(), h = taille.height();
    const double e = ECART_COLLAGE;
    if (!feuille || x + w + e + w <= feuille->right())
        return {x + w + e, y};
    if (y + h + e + h <= feuille->bottom())
        return {x, y + h + e};
    return {x + 20, y + 20};
}

std::optional<QRectF> EditorView::feuille_en(const QPointF &point) const
{
    // The first sheet found under the point gives its page rectangle.
    for (QGraphicsItem *item : scene()->items(point))
        if (item->type() == PaperItem::Type)
            return static_cast<PaperItem *>(item)->scene_page_rect();
    return std::nullopt;
}

QList<ResizablePixmapItem *> EditorView::_do_paste()
{
    QList<ResizablePixmapItem *> colles;
    if (copies_.isEmpty())
        return colles;
    // After a paste, only the pasted elements remain selected.
    scene()->clearSelection();
    for (const EntreeCopie &entree : std::as_const(copies_)) {
        auto *element = new ResizablePixmapItem(entree.image);
        element->_apercu_cache = entree.apercu;
        element->poser_taille_exacte(entree.w, entree.h);
        scene()->addItem(element);
        const QSizeF taille(entree.w, entree.h);
        // The sheet is looked up at the source's centre, so the copy is kept within the sheet its
        // source lay on.
        const QPointF centre = entree.position + QPointF(taille.width() / 2, taille.height() / 2);
        element->setPos(_place_a_cote(entree.position, taille, feuille_en(centre)));
        element->setSelected(true);
        element->marquer_colle(true);
        colles << element;
    }
    return colles;
}

void EditorView::_do_delete(const QList<ResizablePixmapItem *> &cibles)
{
    // Deleting an item takes it out of the scene with its handles; taking the
    // handles out first would orphan them, and nothing would delete them.
    qDeleteAll(cibles);
}

void EditorView::_ouvrir_infos(ResizablePixmapItem *element)
{
    // The dialog is modal and lives on the stack, so it is gone before this returns. The
    // configured render dpi turns pixels into millimetres.
    InfosDialog infos(element, config::get_render_dpi(), this);
    infos.exec();
}

// n of 0 or 1 gives the singular, "Copier cet élément"; 3 gives "Copier ces 3 éléments".
QString EditorView::libelle(const QString &verbe, int n)
{
    if (n <= 1)
        return QStringLiteral("%1 cet élément").arg(verbe);
    return QStringLiteral("%1 ces %2 éléments").arg(verbe).arg(n);
}

std::unique_ptr<QMenu> EditorView::menu_pour(const QPoint &ici)
{
    // An element under the point takes priority over the sheet beneath it.
    if (ResizablePixmapItem *element = element_sous(ici))
        return menu_element(element);
    // Without a host, neither the sheet menu nor the desk menu is offered.
    if (!hote)
        return nullptr;
    if (PaperItem *feuille = feuille_sous(ici))
        return menu_feuille(feuille);
    // The bare desk: spreading is what one does there.
    auto menu = std::make_unique<QMenu>(this);
    hote->ajouter_entrees_repartir(menu.get());
    return menu;
}

std::unique_ptr<QMenu> EditorView::menu_element(ResizablePixmapItem *element)
{
    // Right-clicking an unselected element replaces the selection with it alone. Clicking inside
    // the selection acts on the whole selection.
    QList<ResizablePixmapItem *> cibles = elements_choisis();
    if (!cibles.contains(element)) {
        scene()->clearSelection();
        element->setSelected(true);
        cibles = {element};
    }
    element->marquer_colle(false);

    auto menu = std::make_unique<QMenu>(this);
    const int n = int(cibles.size());
    // cibles is captured by value, so each action works on the targets as they were when the menu
    // opened.
    menu->addAction(QStringLiteral("📋 ") + libelle(QStringLiteral("Copier"), n), this,
                    [this, cibles] { _do_copy(cibles); });
    // The count in this label is the number of clipboard entries, not the number of targets.
    QAction *coller = menu->addAction(QStringLiteral("📌 ")
                                          + libelle(QStringLiteral("Coller"), int(copies_.size())),
                                      this, [this] { _do_paste(); });
    coller->setEnabled(!copies_.isEmpty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("🗑️ ") + libelle(QStringLiteral("Supprimer"), n), this,
                    [this, cibles] { _do_delete(cibles); });
    menu->addSeparator();
    // Infos always concerns the element under the pointer, even when several are selected.
    menu->addAction(QStringLiteral("ℹ️ Infos"), this, [this, element] { _ouvrir_infos(element); });
    if (hote) {
        menu->addSeparator();
        hote->ajouter_entrees_repartir(menu->addMenu(QStringLiteral("▦ Répartir")));
    }
    return menu;
}

std::unique_ptr<QMenu> EditorView::menu_feuille(PaperItem *feuille)
{
    auto menu = std::make_unique<QMenu>(this);
    // index is zero-based, while numero is the page number shown to the user.
    const int index = feuille->index;
    const int numero = index + 1;
    if (!copies_.isEmpty()) {
        menu->addAction(QStringLiteral("📌 ") + libelle(QStringLiteral("Coller"), int(copies_.size())),
                        this, [this] { _do_paste(); });
        menu->addSeparator();
    }
    // hote cannot be null here, because menu_pour returns before reaching the sheet menu without
    // one.
    PrintEditorDialog *atelier = hote;
    menu->addAction(QStringLiteral("⧉ Copier la page %1").arg(numero), this,
                    [atelier, index] { atelier->copier_feuille(index); });
    QAction *coller = menu->addAction(QStringLiteral("📄 Coller la page…"), this,
                                      [atelier] { atelier->coller_feuille(); });
    coller->setEnabled(atelier->feuille_dans_presse_papiers());
    menu->addSeparator();
    QAction *supprimer = menu->addAction(QStringLiteral("🗑️ Supprimer la page %1").arg(numero), this,
                                         [atelier, index] { atelier->supprimer_feuille(index); });
    // The last remaining sheet cannot be deleted from this menu.
    supprimer->setEnabled(atelier->papers.size() > 1);
    menu->addSeparator();
    atelier->ajouter_entrees_repartir(menu->addMenu(QStringLiteral("▦ Répartir")));
    return menu;
}

void EditorView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is destroyed by its unique_ptr once exec returns.
    if (const std::unique_ptr<QMenu> menu = menu_pour(event->pos()))
        menu->exec(event->globalPos());
    // The event is accepted even when no menu was shown, so it does not reach the parent.
    event->accept();
}
