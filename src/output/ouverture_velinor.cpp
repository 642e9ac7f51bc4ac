#include "ouverture_velinor.h"

#include "import/erreurs.h"
#include "import/origines.h"
#include "output/fichier_velinor.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHash>

#include <new>

namespace fichier_velinor {

namespace {

std::unique_ptr<PrintEditorDialog> _ouvrir(const MiseEnPage &mise_en_page, QWidget *parent)
{
    auto atelier = std::make_unique<PrintEditorDialog>(QList<QPixmap>(), parent);
    QList<QSizeF> feuilles;
    for (const Feuille &f : mise_en_page.feuilles)
        feuilles << QSizeF(f.w, f.h);
    atelier->restore_sheets(feuilles);
    // Elements that shared an image when saved share one pixmap again.
    QHash<qint64, QPixmap> pixmaps;
    for (const ElementLu &e : mise_en_page.elements) {
        QPixmap &image = pixmaps[e.original.cacheKey()];
        if (image.isNull()) {
            image = QPixmap::fromImage(e.original);
            if (image.isNull())
                throw std::bad_alloc();
            // The element reads its provenance once, when it is built.
            if (e.origine)
                origines::noter(image, e.origine->chemin, e.origine->page, e.origine->pages);
        }
        auto *element = new ResizablePixmapItem(image);
        element->poser_taille_exacte(e.w, e.h);
        atelier->scene->addItem(element);
        element->setPos(e.x, e.y);
    }
    atelier->repartir_de_zero();
    atelier->marquer_enregistre();
    return atelier;
}

} // namespace

std::unique_ptr<PrintEditorDialog> ouvrir(const QString &chemin, QWidget *parent)
{
    const MiseEnPage mise_en_page = lire(chemin);
    if (mise_en_page.elements.isEmpty())
        return nullptr;
    try {
        return _ouvrir(mise_en_page, parent);
    } catch (const std::bad_alloc &) {
        throw ErreurLecture(QStringLiteral("La mémoire manque pour ouvrir cette mise en page."));
    } catch (const std::exception &e) {
        throw ErreurLecture(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace fichier_velinor
