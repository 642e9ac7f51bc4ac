#include "ouverture_velinor.h"

#include "import/origines.h"
#include "output/fichier_velinor.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>

namespace fichier_velinor {

std::unique_ptr<PrintEditorDialog> ouvrir(const QString &chemin, QWidget *parent)
{
    const MiseEnPage mise_en_page = lire(chemin);
    if (mise_en_page.elements.isEmpty())
        return nullptr;
    auto atelier = std::make_unique<PrintEditorDialog>(QList<QPixmap>(), parent);
    QList<QSizeF> feuilles;
    for (const Feuille &f : mise_en_page.feuilles)
        feuilles << QSizeF(f.w, f.h);
    atelier->restore_sheets(feuilles);
    for (const ElementLu &e : mise_en_page.elements) {
        const QPixmap image = QPixmap::fromImage(e.original);
        // The element reads its provenance once, when it is built.
        if (e.origine)
            origines::noter(image, e.origine->chemin, e.origine->page, e.origine->pages);
        auto *element = new ResizablePixmapItem(image);
        element->poser_taille_exacte(e.w, e.h);
        atelier->scene->addItem(element);
        element->setPos(e.x, e.y);
    }
    atelier->repartir_de_zero();
    atelier->marquer_enregistre();
    return atelier;
}

} // namespace fichier_velinor
