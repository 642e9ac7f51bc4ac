#include "ouverture_velinor.h"

#include "import/erreurs.h"
#include "import/origines.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHash>
#include <QSet>

#include <new>
#include <vector>

namespace fichier_velinor {

namespace {

/// Each element's image key; an image shared by several elements is left
/// with the first one only, so that its original takes its pixels over.
QList<qint64> cles_uniques(QList<ElementLu> &elements)
{
    QList<qint64> cles;
    QSet<qint64> vues;
    for (ElementLu &e : elements) {
        const qint64 cle = e.original.cacheKey();
        cles << cle;
        if (vues.contains(cle))
            e.original = QImage();
        else
            vues.insert(cle);
    }
    return cles;
}

std::unique_ptr<PrintEditorDialog> _construire(MiseEnPage &mise_en_page, QWidget *parent)
{
    auto atelier = std::make_unique<PrintEditorDialog>(QList<Original>(), parent);
    QList<QSizeF> feuilles;
    for (const Feuille &f : std::as_const(mise_en_page.feuilles))
        feuilles << QSizeF(f.w, f.h);
    atelier->restore_sheets(feuilles);
    // Elements that shared an image when saved share one original again.
    const QList<qint64> cles = cles_uniques(mise_en_page.elements);
    QHash<qint64, Original> originaux;
    std::vector<std::unique_ptr<ResizablePixmapItem>> elements;
    for (qsizetype i = 0; i < mise_en_page.elements.size(); ++i) {
        ElementLu &e = mise_en_page.elements[i];
        Original &image = originaux[cles[i]];
        if (image.isNull()) {
            image = Original(std::exchange(e.original, QImage()), e.origine);
            if (image.isNull())
                throw std::bad_alloc();
        }
        auto element = std::make_unique<ResizablePixmapItem>(image);
        element->poser_taille_exacte(e.w, e.h);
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
    return construire(lire(chemin), parent);
}

} // namespace fichier_velinor
