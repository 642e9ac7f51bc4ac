#include "ouverture_velinor.h"

#include "import/erreurs.h"
#include "import/origines.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHash>

#include <new>
#include <vector>

namespace fichier_velinor {

namespace {

std::unique_ptr<PrintEditorDialog> _construire(MiseEnPage &mise_en_page, QWidget *parent)
{
    auto atelier = std::make_unique<PrintEditorDialog>(QList<Original>(), parent);
    QList<QSizeF> feuilles;
    for (const Feuille &f : std::as_const(mise_en_page.feuilles))
        feuilles << QSizeF(f.w, f.h);
    atelier->restore_sheets(feuilles);
    // One pixmap per thumbnail read, however many elements show it.
    QHash<qint64, QPixmap> vignettes;
    std::vector<std::unique_ptr<ResizablePixmapItem>> elements;
    for (ElementLu &e : mise_en_page.elements) {
        auto element = std::make_unique<ResizablePixmapItem>(e.original);
        // The original holds its encoded bytes, not its pixels: the element shows
        // the thumbnail the reading made, else waits for one made when it shows.
        if (!e.vignette.isNull() && e.vignette.size() == QSize(e.w, e.h)) {
            QPixmap &vignette = vignettes[e.vignette.cacheKey()];
            if (vignette.isNull())
                vignette = QPixmap::fromImage(std::exchange(e.vignette, QImage()));
            if (vignette.isNull())
                throw std::bad_alloc();
            element->poser_vignette(vignette);
        } else {
            element->poser_taille_exacte(e.w, e.h);
        }
        element->setPos(e.x, e.y);
        elements.push_back(std::move(element));
    }
    // The file lists the elements from the topmost down; each one added lies above
    // those before it, so the scene gets them from the bottom up.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        atelier->scene->addItem(it->release());
    atelier->repartir_de_zero();
    atelier->marquer_enregistre();
    return atelier;
}

} // namespace

std::unique_ptr<PrintEditorDialog> construire(MiseEnPage &&mise_en_page, QWidget *parent)
{
    if (mise_en_page.elements.isEmpty())
        return nullptr;
    try {
        return _construire(mise_en_page, parent);
    } catch (const std::bad_alloc &) {
        throw ErreurLecture(QStringLiteral("La mémoire manque pour ouvrir cette mise en page."));
    } catch (const std::exception &e) {
        throw ErreurLecture(QString::fromLocal8Bit(e.what()));
    }
}

std::unique_ptr<PrintEditorDialog> ouvrir(const QString &chemin, QWidget *parent)
{
    auto atelier = construire(lire(chemin), parent);
    if (atelier)
        atelier->chemin_velinor = chemin;
    return atelier;
}

} // namespace fichier_velinor
