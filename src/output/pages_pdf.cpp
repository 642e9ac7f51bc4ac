#include "pages_pdf.h"

#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>

namespace pages_pdf {

QList<ecriture_pdf::Page> depuis_la_scene(const QGraphicsScene &scene, const QList<QRectF> &feuilles)
{
    QList<ecriture_pdf::Page> pages;
    for (const QRectF &feuille : feuilles) {
        ecriture_pdf::Page page{feuille.size(), {}};
        for (QGraphicsItem *item : scene.items(feuille, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder)) {
            const auto *element = qgraphicsitem_cast<const ResizablePixmapItem *>(item);
            if (!element || !element->isVisible() || element->original.isNull())
                continue;
            const QRectF place = element->mapRectToScene(QRectF(QPointF(0, 0), element->rect.size()));
            if (!place.intersects(feuille))
                continue;
            page.elements << ecriture_pdf::Element{place.translated(-feuille.topLeft()), element->original,
                                                   element->original.size(), element->origine};
        }
        pages << page;
    }
    return pages;
}

} // namespace pages_pdf
