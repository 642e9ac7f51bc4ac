// Undo and redo in figures: a snapshot with its signature of 500 small
// elements on 100 sheets; one "Annuler" (a full restore) over 50 placed
// 24-megapixel photos; and the memory that 40 undo points made by moves add
// beyond the photos and their copies.
#include "workshop/graphics_items.h"
#include "workshop/historique.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct Serie {
    double mediane = 0;
    double pire = 0;
};

template<typename F>
Serie mesurer(int fois, F &&f)
{
    QList<double> durees;
    for (int i = 0; i < fois; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        durees << ms(t);
    }
    std::sort(durees.begin(), durees.end());
    return {durees[durees.size() / 2], durees.last()};
}

QPixmap uni(int w, int h, int graine)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(graine * 37 & 255, graine * 91 & 255, graine * 53 & 255));
    return QPixmap::fromImage(std::move(image));
}

/// Heap in use, small blocks and mapped ones together.
long long tas()
{
    const struct mallinfo2 m = mallinfo2();
    return (long long)(m.uordblks + m.hblkhd);
}

void petits_elements()
{
    PrintEditorDialog atelier({});
    atelier.ajouter_feuilles(99);
    for (int i = 0; i < 500; ++i) {
        auto *element = new ResizablePixmapItem(uni(64, 48, i));
        atelier.scene->addItem(element);
        const QRectF page = atelier.papers[i / 5]->scene_page_rect();
        element->setPos(page.topLeft() + QPointF(30 + (i % 5) * 90, 40 + (i % 5) * 120));
    }
    QByteArray signature;
    const Serie s = mesurer(300, [&] { signature = atelier.signature_etat(atelier.photo_etat()); });
    std::printf("500 éléments sur 100 feuilles : photo et signature %.3f ms (médiane), %.3f ms (pire), "
                "signature de %lld octets\n",
                s.mediane, s.pire, (long long)signature.size());
}

void grandes_photos()
{
    PrintEditorDialog atelier({});
    atelier.ajouter_feuilles(9);
    QElapsedTimer pose;
    pose.start();
    for (int i = 0; i < 50; ++i) {
        auto *element = new ResizablePixmapItem(uni(6000, 4000, i));
        element->preparer_manipulation();
        element->_set_display_size(PrintEditorDialog::THUMB, PrintEditorDialog::THUMB);
        atelier.scene->addItem(element);
        const QRectF page = atelier.papers[i / 5]->scene_page_rect();
        element->setPos(page.topLeft() + QPointF(20 + (i % 5) * 60, 20 + (i % 5) * 150));
    }
    std::printf("50 photos de 24 Mpx posées en %.0f ms\n", ms(pose));
    atelier.repartir_de_zero();

    atelier._items().first()->moveBy(40, 0);
    atelier._valider_historique();
    // Each restore, with the work it leaves to the event loop (scene index,
    // change notifications), measured alone.
    QList<double> restaurations;
    for (int i = 0; i < 10; ++i) {
        for (const bool en_arriere : {true, false}) {
            QElapsedTimer t;
            t.start();
            en_arriere ? atelier.annuler() : atelier.retablir();
            QCoreApplication::processEvents();
            restaurations << ms(t);
        }
    }
    std::sort(restaurations.begin(), restaurations.end());
    std::printf("« Annuler » (restauration complète de 50 photos) : %.1f ms (médiane), %.1f ms (pire)\n",
                restaurations[restaurations.size() / 2], restaurations.last());

    // For comparison: the same restore when every thumbnail is scaled again.
    PhotoAtelier sans_vignettes = atelier.photo_etat();
    for (ElementPhoto &e : sans_vignettes.elements)
        e.vignette = QPixmap();
    const Serie rescale = mesurer(3, [&] { atelier.restaurer_etat(sans_vignettes); });
    std::printf("  pour comparaison, en recalculant les vignettes : %.1f ms (médiane)\n",
                rescale.mediane);

    atelier.repartir_de_zero();
    const long long avant = tas();
    for (int i = 0; i < 40; ++i) {
        atelier._items()[i % 50]->moveBy(5, 3);
        atelier._valider_historique();
    }
    const long long apres = tas();
    std::printf("40 points d'annulation par déplacements : %d points, %.1f Ko de plus sur le tas\n",
                atelier.historique()->taille_passe(), double(apres - avant) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    petits_elements();
    grandes_photos();
    return 0;
}
