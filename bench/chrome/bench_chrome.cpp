// The window frame's costs: opening and closing the framed workshop holding
// twenty photos (building, first paint, hiding, destroying), and a full
// repaint of the framed home window with its painted shadow and masked content.
#include "app/config.h"
#include "chrome/barre_titre.h"
#include "home/main_window.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {

// Twenty photos go into each workshop; each open-and-close round runs ten times and each repaint
// case two hundred times, and every printed figure is the median of its series.
constexpr int PHOTOS = 20;
constexpr int TOURS = 10;
constexpr int REPEINTS = 200;

// Builds a 4000 × 3000 picture of bands and an XOR weave shifted by the seed, so the twenty photos
// differ: at seed 1, pixel (48, 32) gets red (2 + 13) = 15, green (2 + 29) = 31 and blue (48 ^ 32)
// + 1 = 17.
QPixmap photo(int graine)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 stores one QRgb per pixel, so each row can be written directly through its
        // scan line rather than one pixel call at a time.
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ligne[x] = qRgb((x / 24 + graine * 13) & 255, (y / 16 + graine * 29) & 255, ((x ^ y) + graine) & 255);
    }
    return QPixmap::fromImage(std::move(image));
}

// CPU time of the calling thread only, in milliseconds: 2 s and 500 000 ns give 2000.5. Time spent
// waiting or in other threads is not counted, which is why the wall-clock figure is kept apart.
double cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Sorts a copy and takes the element at size / 2, so of ten values it returns the upper of the two
// middle ones, not their mean. Every series here holds TOURS or REPEINTS values.
double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // HOME points at an empty temporary directory before the application and the settings load, so
    // the run reads and writes no user settings; the directory goes away when main returns.
    QTemporaryDir maison;
    qputenv("HOME", maison.path().toLocal8Bit());
    QApplication app(argc, argv);
    config::recharger();

    // The photos are made before any timer starts, so generating them is not part of the opening
    // figure.
    QList<QPixmap> photos;
    for (int i = 0; i < PHOTOS; ++i)
        photos << photo(i);

    // The home window is shown and its pending events handled once, so it is laid out and painted
    // before it parents the workshops and before its own repaints are timed.
    MainWindow accueil;
    accueil.resize(520, 420);
    accueil.show();
    QApplication::processEvents();

    QList<double> ouvertures, fermetures, murs;
    for (int tour = 0; tour < TOURS; ++tour) {
        QElapsedTimer mur;
        mur.start();
        // The CPU clock starts before construction, so building the workshop counts along with its
        // first paint.
        double debut = cpu_ms();
        auto *atelier = new PrintEditorDialog(photos, &accueil);
        atelier->show();
        atelier->grab(); // first full paint, frame and shadow included
        QApplication::processEvents();
        ouvertures << cpu_ms() - debut;
        debut = cpu_ms();
        atelier->hide();
        // The workshop is hidden and then deleted, and events are handled afterwards inside the
        // closing measure, so work queued by the teardown is counted.
        delete atelier;
        QApplication::processEvents();
        fermetures << cpu_ms() - debut;
        // The wall clock spans the whole round, open and close together, including time the CPU
        // clock leaves out.
        murs << double(mur.nsecsElapsed()) / 1e6;
    }
    std::printf("Atelier de %d photos, ouvrir (construire, cadrer, premier rendu) : %.1f ms processeur (médiane de %d)\n",
                PHOTOS, mediane(ouvertures), TOURS);
    std::printf("Atelier de %d photos, fermer (cacher, détruire) : %.1f ms processeur\n", PHOTOS, mediane(fermetures));
    std::printf("Atelier, ouvrir et fermer, temps réel : %.1f ms\n", mediane(murs));

    // One premultiplied ARGB target of the window's size; clearing it to transparent happens
    // outside the timed span, so only render itself is measured.
    QImage cible(accueil.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> repeints;
    for (int i = 0; i < REPEINTS; ++i) {
        cible.fill(Qt::transparent);
        const double debut = cpu_ms();
        accueil.render(&cible);
        repeints << cpu_ms() - debut;
    }
    std::printf("Accueil cadré %dx%d, repeint complet : %.2f ms processeur (médiane de %d)\n", accueil.width(),
                accueil.height(), mediane(repeints), REPEINTS);

    // The shadow's share: the same repaint with the shadow widget hidden.
    QWidget *ombre = barre_titre::pieces(&accueil)->_ombre;
    // With the shadow hidden, the gap between this median and the previous one is the shadow's
    // cost; the shadow is shown again before the next cases.
    ombre->hide();
    repeints.clear();
    for (int i = 0; i < REPEINTS; ++i) {
        cible.fill(Qt::transparent);
        const double debut = cpu_ms();
        accueil.render(&cible);
        repeints << cpu_ms() - debut;
    }
    ombre->show();
    std::printf("Accueil cadré, même repeint sans l'ombre : %.2f ms processeur\n", mediane(repeints));

    // A button's repaint (hover): only its rectangle is painted again.
    QWidget *bouton = accueil.findChild<QWidget *>(QStringLiteral("embleme"));
    // The button's rectangle in the window's coordinates: its own origin mapped up to the window,
    // with its size.
    const QRegion zone(QRect(bouton->mapTo(&accueil, QPoint()), bouton->size()));
    repeints.clear();
    for (int i = 0; i < REPEINTS; ++i) {
        const double debut = cpu_ms();
        // The offset puts the region at its own place in the target, and only that region is
        // painted; the target is not cleared in this loop.
        accueil.render(&cible, zone.boundingRect().topLeft(), zone);
        repeints << cpu_ms() - debut;
    }
    std::printf("Accueil cadré, repeint d'un petit élément du contenu : %.3f ms processeur\n", mediane(repeints));

    // The same window maximised: no ring, no shadow.
    barre_titre::pieces(&accueil)->_barre_titre->basculer();
    QApplication::processEvents();
    // A new image is needed because accueil.size() has changed; unlike the first loop, it is not
    // cleared between renders.
    QImage grande(accueil.size(), QImage::Format_ARGB32_Premultiplied);
    repeints.clear();
    for (int i = 0; i < REPEINTS; ++i) {
        const double debut = cpu_ms();
        accueil.render(&grande);
        repeints << cpu_ms() - debut;
    }
    std::printf("Accueil agrandi %dx%d, repeint complet : %.2f ms processeur\n", accueil.width(), accueil.height(),
                mediane(repeints));
    return 0;
}
