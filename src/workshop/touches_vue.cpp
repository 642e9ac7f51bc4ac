// Keys of the view that act on the selection as a whole.

#include "editor_view.h"

#include "workshop/resizable_pixmap_item.h"

#include <QKeyEvent>

bool EditorView::_supprimer_au_clavier(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace)
        return false;
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Only elements are ever selected: a sheet goes through its menu and its question.
    if (const QList<ResizablePixmapItem *> choisis = elements_choisis(); !choisis.isEmpty())
        _do_delete(choisis);
    event->accept();
    return true;
}
