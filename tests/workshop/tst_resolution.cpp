/*
 * Checks how a photo's print resolution in pixels per inch is computed, reported and flagged once
 * it is placed on a scene at a given size in points. The tests cover the bare `resolution::ppp`
 * formula, an item's own value, the info dialog label, the tooltip and a corner marker painted on
 * screen. Two tests go further: one finds the marker inside the full editor window, and one prints
 * to PDF to confirm the marker never reaches paper. `initTestCase` runs first, so every test sees
 * the configuration reloaded with `HOME` pointing at the temporary folder.
 */
#include "app/config.h"
#include "output/impression.h"
#include "workshop/editor_view.h"
#include "workshop/infos_dialog.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"
#include "workshop/resolution_impression.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A solid blue image, so any pixel that is not blue must come from something drawn over the photo.
QPixmap photo(int w, int h)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::blue);
    return QPixmap::fromImage(i);
}

// Millimetres to points: 25.4 mm per inch and 72 points per inch, so 254 mm gives 720 points,
// which is 10 inches.
double points(double mm)
{
    return mm / 25.4 * 72.0;
}

/// The scene around `element` painted on a screen-like image, one pixel per unit.
QImage a_l_ecran(QGraphicsScene &scene, const ResizablePixmapItem *element)
{
    // The target rectangle has the same size as the source zone, so rendering maps one scene unit
    // to one image pixel.
    const QRectF zone = element->mapRectToScene(element->rect);
    QImage image(zone.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    scene.render(&peintre, QRectF(image.rect()), zone);
    return image;
}

bool orange(const QColor &c)
{
    // Loose bounds that accept an orange which antialiasing or blending has shifted slightly.
    return c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 80;
}

} // namespace

class TstResolution : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        // `HOME` is set before `config::recharger()`, so the reloaded configuration is read with
        // `HOME` pointing at the temporary folder.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void ppp_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("taille");
        QTest::addColumn<int>("attendu");
        QTest::newRow("vide") << QSize() << QSizeF(100, 100) << 0;
        // A zero width in points gives 0 instead of dividing by zero.
        QTest::newRow("sans taille") << QSize(300, 300) << QSizeF(0, 100) << 0;
        // 720 points is 10 inches: 3000 px gives 300 and 2000 px gives 200, and the smaller of the
        // two is returned.
        QTest::newRow("la plus petite des deux") << QSize(3000, 2000) << QSizeF(720, 720) << 200;
        // 1001 px over 10 inches is 100.1, which becomes 100.
        QTest::newRow("arrondi") << QSize(1001, 1001) << QSizeF(720, 720) << 100;
    }

    void ppp()
    {
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, taille);
        QFETCH(int, attendu);
        QCOMPARE(resolution::ppp(pixels, taille), attendu);
    }

    void photo_de_3000_pixels_data()
    {
        QTest::addColumn<double>("largeur_mm");
        QTest::addColumn<int>("ppp");
        QTest::addColumn<bool>("marque");
        QTest::newRow("254 mm") << 254.0 << 300 << false;
        QTest::newRow("127 mm") << 127.0 << 600 << false;
        // 3000 px over 20 inches is exactly 150, and that value is not marked, so only values
        // below it count as low.
        QTest::newRow("508 mm, juste au seuil") << 508.0 << 150 << false;
        QTest::newRow("1016 mm") << 1016.0 << 75 << true;
    }

    void photo_de_3000_pixels()
    {
        QFETCH(double, largeur_mm);
        QFETCH(int, ppp);
        QFETCH(bool, marque);
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(photo(3000, 2000));
        scene.addItem(element);
        // The height is two thirds of the width, matching the 3000×2000 photo, so both axes give
        // the same resolution.
        element->poser_taille_exacte(points(largeur_mm), points(largeur_mm) * 2 / 3);
        QCOMPARE(element->resolution_impression(), ppp);

        InfosDialog infos(element, 300);
        QCOMPARE(infos.findChild<QLabel *>("valeur_resolution")->text(), QString("%1 ppp").arg(ppp));

        QCOMPARE(element->toolTip(),
                 marque ? QString("Résolution faible à cette taille : %1 ppp — l'image risque d'être floue").arg(ppp)
                        : QString());
        const QImage ecran = a_l_ecran(scene, element);
        // The point sits 4 pixels in from the top-right corner at the marker's centre, then 5
        // pixels to its left, so it still falls inside the marker.
        const QColor coin = ecran.pixelColor(ecran.width() - 4 - resolution::COTE_MARQUEUR / 2 - 5,
                                             4 + resolution::COTE_MARQUEUR / 2);
        QCOMPARE(orange(coin), marque);
        // The marker is confined to the corner and the centre stays the photo's blue.
        QCOMPARE(ecran.pixelColor(ecran.width() / 2, ecran.height() / 2), QColor(Qt::blue));
    }

    void le_marqueur_suit_le_redimensionnement()
    {
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(photo(600, 400));
        scene.addItem(element);
        // 600 px over 288 points (4 inches) is 150, at the threshold, so nothing is marked yet.
        element->poser_taille_exacte(288, 192); // 150 ppp
        QVERIFY(element->toolTip().isEmpty());
        element->handle_move("bottom_right", QPointF(432, 288));
        QVERIFY(element->rect.width() > 288);
        const int ppp = element->resolution_impression();
        QVERIFY(ppp < 150);
        // During the drag, the item's value equals the bare formula applied to its current
        // rectangle.
        QCOMPARE(ppp, resolution::ppp({600, 400}, element->rect.size()));
        QVERIFY(element->toolTip().contains(QString(": %1 ppp").arg(ppp)));
        QVERIFY(orange(a_l_ecran(scene, element).pixelColor(int(element->rect.width()) - 18, 13)));
        // Ends the first drag before a second one shrinks the photo back above the threshold,
        // after which the tooltip must clear.
        element->fin_redimension();
        element->handle_move("bottom_right", QPointF(200, 150));
        QVERIFY(element->resolution_impression() >= 150);
        QVERIFY(element->toolTip().isEmpty());
    }

    void marqueur_au_coin_dans_l_atelier()
    {
        PrintEditorDialog atelier(QList<QPixmap>{});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        auto *element = new ResizablePixmapItem(photo(300, 200));
        atelier.scene->addItem(element);
        element->poser_taille_exacte(288, 192);
        element->setPos(100, 100);
        // The view is refitted before the corner is mapped, so the window coordinates match what
        // `grab()` captures.
        atelier._fit_view();
        // Where the view shows the element's top-right corner, in the window.
        const QPoint coin = atelier.view->viewport()->mapTo(
            &atelier, atelier.view->mapFromScene(element->mapToScene(element->rect.topRight())));
        const QImage fenetre = atelier.grab().toImage();
        const int demi = resolution::COTE_MARQUEUR / 2;
        const QPoint centre = coin + QPoint(-4 - demi, 4 + demi);
        QVERIFY2(orange(fenetre.pixelColor(centre - QPoint(5, 0))),
                 qPrintable(fenetre.pixelColor(centre - QPoint(5, 0)).name()));
    }

    void jamais_sur_une_page_imprimee()
    {
        QGraphicsScene scene;
        scene.addRect(0, 0, 595, 842, Qt::NoPen, Qt::white);
        auto *element = new ResizablePixmapItem(photo(300, 200));
        scene.addItem(element);
        // 300 px over 4 inches gives 75, below the threshold.
        element->poser_taille_exacte(288, 192); // 75 ppp
        element->setPos(100, 100);
        QVERIFY(resolution::faible(element->resolution_impression()));
        // On screen the corner carries the marker...
        QVERIFY(orange(a_l_ecran(scene, element).pixelColor(288 - 18, 13)));

        // ...on paper it is the photo's own blue.
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        const QString chemin = dossier_.filePath("page.pdf");
        imprimante.setOutputFileName(chemin);
        imprimante.setFullPage(true);
        QVERIFY(imprimante.setPageLayout(impression::mise_en_page(QSizeF(595, 842))));
        QVERIFY(impression::rendre(imprimante, scene, {QRectF(0, 0, 595, 842)}));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(chemin), QPdfDocument::Error::None);
        // Four pixels a point: a marker of screen size on a 1200 dpi page is about a point wide.
        const QImage page = pdf.render(0, QSize(595 * 4, 842 * 4));
        // Scans the photo's top-right 40-point square with a 2-pixel inset from the edges; every
        // pixel must be the photo's blue.
        for (int y = 4 * 100 + 2; y < 4 * (100 + 40); ++y)
            for (int x = 4 * (100 + 288 - 40); x < 4 * (100 + 288) - 2; ++x) {
                const QColor c = page.pixelColor(x, y);
                if (!(c.blue() > 200 && c.red() < 60 && c.green() < 60))
                    QFAIL(qPrintable(QString("%1,%2: %3").arg(x).arg(y).arg(c.name())));
            }
    }
};

QTEST_MAIN(TstResolution)
#include "tst_resolution.moc"
