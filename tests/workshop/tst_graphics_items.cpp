/*
 * Qt Test cases for the workshop's resizable pixmap elements and the items around them. They cover
 * picking a high-resolution copy tier from the on-screen width, the shared cache of copies built
 * on a worker thread with its budget and purge, and resizing by handles both directly and through
 * real mouse events. They also cover computing the visible part under opaque elements, painting of
 * handles, paper sheets and the soft shadow, and what reaches a PDF printer. The CopiesEcran
 * singleton and the global RenduRapide::actif flag outlive each case, so init clears the flag and
 * waits for pending jobs before every one.
 */
#include "app/config.h"
#include "app/theme.h"
#include "workshop/copies_ecran.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"
#include "workshop/paper_item.h"
#include "workshop/pile_elements.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegion>
#include <QScreen>
#include <QProcess>
#include <QStyleOptionGraphicsItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds a solid RGB32 pixmap, which has no alpha channel, so the visible-part checks treat
// elements made from it as opaque.
QPixmap image(int w, int h, QColor couleur = Qt::darkCyan)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(couleur);
    return QPixmap::fromImage(i);
}

// Vertical stripes two pixels wide: only a full-resolution drawing keeps them apart.
QPixmap rayures(int cote)
{
    QImage i(cote, cote, QImage::Format_RGB32);
    for (int y = 0; y < cote; ++y) {
        // For RGB32 each scan line is a row of 32-bit QRgb values, so pixels are written directly.
        auto *ligne = reinterpret_cast<QRgb *>(i.scanLine(y));
        for (int x = 0; x < cote; ++x)
            ligne[x] = (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return QPixmap::fromImage(i);
}

// Paints the element alone so that it covers `largeur` device pixels.
void peindre_a_la_largeur(ResizablePixmapItem &element, double largeur)
{
    // The 8×8 target only gives the painter a device; what counts is the scale, which decides
    // which copy tier the element picks.
    QImage cible(8, 8, QImage::Format_RGB32);
    QPainter painter(&cible);
    // Example: a rect 256 units wide drawn at largeur 1500 gives a scale of about 5.86, so the
    // element spans 1500 device pixels.
    const double echelle = largeur / element.rect.width();
    painter.scale(echelle, echelle);
    QStyleOptionGraphicsItem option;
    element.paint(&painter, &option, nullptr);
}

} // namespace

// Test object; the temporary directory lives as long as it does and serves both as HOME and as the
// place the PDF is written.
class TstGraphicsItems : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        // HOME is pointed at the temporary directory before the configuration is reloaded, so
        // values written by the printing case never touch the user's own settings.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void init()
    {
        // A case that fails between setting and clearing the flag would leave it raised; clearing
        // it here keeps every case starting with full-quality rendering.
        RenduRapide::actif = false;
        // Waiting drains jobs queued by earlier cases, so none of them completes during this case
        // and skews en_cours counts or a signal spy.
        CopiesEcran::instance().attendre();
    }

    // Rows pin palier_hd: the smallest tier at least as wide as the target (300→384, 385→512,
    // 1500→1536, 2047→2048). The result is 0 once the target reaches 2048 or the original's own
    // width. It is the original's width when the next tier would be wider than the original: 900
    // on a 1000 original gives 1000, not a larger tier.
    void choix_du_palier_data()
    {
        QTest::addColumn<int>("visee");
        QTest::addColumn<int>("originale");
        QTest::addColumn<int>("palier");
        QTest::newRow("300 sur 4000") << 300 << 4000 << 384;
        QTest::newRow("384 tout juste") << 384 << 4000 << 384;
        QTest::newRow("385") << 385 << 4000 << 512;
        QTest::newRow("1500") << 1500 << 4000 << 1536;
        QTest::newRow("2047") << 2047 << 4000 << 2048;
        QTest::newRow("2048: l'original") << 2048 << 4000 << 0;
        QTest::newRow("5000: l'original") << 5000 << 4000 << 0;
        QTest::newRow("original de 1000, vu à 1000") << 1000 << 1000 << 0;
        QTest::newRow("original de 1000, vu à 900") << 900 << 1000 << 1000;
        QTest::newRow("original de 450, vu à 400") << 400 << 450 << 450;
    }

    void choix_du_palier()
    {
        QFETCH(int, visee);
        QFETCH(int, originale);
        QFETCH(int, palier);
        QCOMPARE(palier_hd(visee, originale), palier);
    }

    void source_peinte_selon_la_largeur_a_l_ecran_data()
    {
        // The image is 4000 × 3000 unless stated, drawn in a box of 256 units, so the on-screen
        // width alone decides the source.
        QTest::addColumn<int>("originale");
        QTest::addColumn<double>("ecran");
        // -1: the thumbnail; otherwise the copy's width (beyond the tiers, the
        // whole original, decoded off the interface thread like a tier).
        QTest::addColumn<int>("palier");
        // At 250 device pixels no copy is wanted: the thumbnail is enough and nothing is queued.
        QTest::newRow("250 px: la vignette") << 4000 << 250.0 << -1;
        QTest::newRow("300 px: copie de 384") << 4000 << 300.0 << 384;
        QTest::newRow("1500 px: copie de 1536") << 4000 << 1500.0 << 1536;
        // At 2048 pixels the expected copy is the whole 4000-pixel original rather than a tier.
        QTest::newRow("2048 px: l'original") << 4000 << 2048.0 << 4000;
        QTest::newRow("original de 1000 vu à 1000") << 1000 << 1000.0 << 1000;
    }

    // A fine paint asks for the tier above the need; the copy arrives from
    // the worker thread and the next paint takes it.
    void source_peinte_selon_la_largeur_a_l_ecran()
    {
        QFETCH(int, originale);
        QFETCH(double, ecran);
        QFETCH(int, palier);
        // Height is three quarters of the width, so the copy's height is checked the same way,
        // e.g. tier 1536 gives 1152.
        ResizablePixmapItem element(image(originale, originale * 3 / 4));
        // Fitting 4000 × 3000 into a 256 × 256 box gives 256 × 192, hence the width of 256 checked
        // next.
        element._set_display_size(256, 256);
        QCOMPARE(element.rect.width(), 256.0);

        // The spy is set up before the first paint so that a copy finishing quickly on the worker
        // thread is not missed.
        QSignalSpy arrivee(&CopiesEcran::instance(), &CopiesEcran::copie_prete);
        peindre_a_la_largeur(element, ecran);
        // Thumbnail case: the paint must queue no job and leave no high-resolution pixmap.
        if (palier < 0) {
            QCOMPARE(CopiesEcran::instance().en_cours(), 0);
            QVERIFY(element._hd_pixmap.isNull());
            return;
        }
        // The first paint only requests the copy; the tier stays 0 until the copy has arrived and
        // a later paint has picked it up.
        QCOMPARE(element._hd_palier, 0);
        QVERIFY(arrivee.wait(5000));
        // The second paint takes the copy that copie_prete announced, setting both the tier and
        // the pixmap.
        peindre_a_la_largeur(element, ecran);
        QCOMPARE(element._hd_palier, palier);
        QCOMPARE(element._hd_pixmap.width(), palier);
        QCOMPARE(element._hd_pixmap.height(), palier * 3 / 4);
    }

    void aucune_copie_pendant_un_geste()
    {
        ResizablePixmapItem element(image(4000, 3000));
        element._set_display_size(256, 256);
        // With the fast-rendering flag up, a paint that would want the 1536 tier queues nothing
        // and the source query returns null.
        RenduRapide::actif = true;
        peindre_a_la_largeur(element, 1500);
        QCOMPARE(CopiesEcran::instance().en_cours(), 0);
        QVERIFY(element._source_ecran(1500).isNull());
        RenduRapide::actif = false;
    }

    // Copies are shared by the elements showing one image, survive an element
    // deleted while its copy is being built, and are found again by a rebuilt element.
    void copies_partagees_et_retrouvees()
    {
        // One Original shared by several elements, so the cache can key their copies together.
        const Original original(image(3000, 2000, Qt::darkRed).toImage());
        auto premier = std::make_unique<ResizablePixmapItem>(original);
        premier->_set_display_size(256, 256);
        // 700 pixels maps to the 768 tier; the first query returns null and starts exactly one
        // job.
        QVERIFY(premier->_source_ecran(700).isNull());
        QCOMPARE(CopiesEcran::instance().en_cours(), 1);
        // Deleting the element while its job runs must not lose the result: after waiting, the
        // cache still holds the 768 copy.
        premier.reset();
        CopiesEcran::instance().attendre();
        QVERIFY(CopiesEcran::instance().contient(original, 768));

        // Two new elements on the same original find the copy at once: no new job. Equal cache
        // keys show that both hold one shared pixmap.
        ResizablePixmapItem second(original), troisieme(original);
        const QPixmap a = second._source_ecran(700);
        const QPixmap b = troisieme._source_ecran(700);
        QCOMPARE(CopiesEcran::instance().en_cours(), 0);
        QCOMPARE(a.width(), 768);
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QCOMPARE(second._hd_pixmap.cacheKey(), troisieme._hd_pixmap.cacheKey());

        // Nobody holds it any more: the purge drops it once it has rested.
        const Original autre(image(2500, 2500, Qt::darkBlue).toImage());
        {
            ResizablePixmapItem passager(autre);
            // 400 pixels maps to the 512 tier: the first query queues, and after the wait the
            // second one takes the finished copy.
            passager._source_ecran(400);
            CopiesEcran::instance().attendre();
            passager._source_ecran(400);
        }
        // Right after the element is gone the copy is still cached; it only leaves once it has
        // rested, within five seconds.
        QVERIFY(CopiesEcran::instance().contient(autre, 512));
        QTRY_VERIFY_WITH_TIMEOUT(!CopiesEcran::instance().contient(autre, 512), 5000);
        // The 768 copy is still held by second and troisieme, so the purge keeps it.
        QVERIFY(CopiesEcran::instance().contient(original, 768));
    }

    // Past their budget, the copies least recently shown are taken back from
    // their elements; those shown lately stay, whatever the budget; a gesture
    // builds none again.
    void budget_des_copies()
    {
        CopiesEcran &copies = CopiesEcran::instance();
        // The budget is saved so it can be restored for later cases.
        const qint64 budget = copies.budget();
        // The copies of earlier cases go once they rest.
        copies.fixer_budget(0);
        QTRY_COMPARE_WITH_TIMEOUT(copies.octets(), qint64(0), 5000);
        copies.fixer_budget(budget);
        std::vector<std::unique_ptr<ResizablePixmapItem>> elements;
        // Four distinct originals, coloured differently, so each gets its own cache entry.
        for (int i = 0; i < 4; ++i) {
            elements.push_back(std::make_unique<ResizablePixmapItem>(
                Original(image(2000, 1500, QColor::fromHsv(60 * i, 255, 200)).toImage())));
            // 500 pixels maps to the 512 tier; each query queues one job.
            elements.back()->_source_ecran(500);
        }
        copies.attendre();
        for (auto &element : elements)
            QCOMPARE(element->_source_ecran(500).width(), 512);
        // 2000 × 1500 scaled to 512 wide is 512 × 384, at four bytes a pixel: 786432 bytes each, a
        // quarter of the total.
        const qint64 une = copies.octets() / 4;
        QCOMPARE(une, qint64(512) * 384 * 4);
        // Room for two: all four were shown just now, all four stay.
        copies.fixer_budget(2 * une);
        for (auto &element : elements)
            QCOMPARE(element->_hd_palier, 512);
        // Only the last two stay on screen.
        QElapsedTimer temps;
        temps.start();
        // Elements 2 and 3 are kept in use for longer than the purge delay plus a margin, while 0
        // and 1 rest, so only 0 and 1 become candidates.
        while (temps.elapsed() < CopiesEcran::DELAI_PURGE + 300) {
            elements[2]->_source_ecran(500);
            elements[3]->_source_ecran(500);
            QTest::qWait(50);
        }
        QTRY_VERIFY(copies.octets() <= 2 * une);
        for (int i : {0, 1}) {
            // A copy that is taken back is removed both from its element (null pixmap, tier 0) and
            // from the cache.
            QVERIFY(elements[i]->_hd_pixmap.isNull());
            QCOMPARE(elements[i]->_hd_palier, 0);
            QVERIFY(!copies.contient(elements[i]->original, 512));
        }
        for (int i : {2, 3})
            QCOMPARE(elements[i]->_hd_pixmap.width(), 512);
        // During a gesture a missing copy is not rebuilt: the query returns null and no job
        // starts.
        RenduRapide::actif = true;
        QVERIFY(elements[0]->_source_ecran(500).isNull());
        QCOMPARE(copies.en_cours(), 0);
        RenduRapide::actif = false;
        // Once the gesture ends the same query queues a rebuild.
        QVERIFY(elements[0]->_source_ecran(500).isNull());
        QCOMPARE(copies.en_cours(), 1);
        copies.attendre();
        // The budget is restored before the copy is read back, so the rebuilt copy stays and later
        // cases see the usual budget.
        copies.fixer_budget(budget);
        QCOMPARE(elements[0]->_source_ecran(500).width(), 512);
    }

    // The jobs' reduction (blocks, then Qt's smooth scaling) matches Qt's own.
    void reduction_des_copies_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("cible");
        QTest::addColumn<int>("format");
        // Odd source sizes such as 6001 × 3997 exercise reductions whose ratio is not a whole
        // number.
        QTest::newRow("photo vers 384") << QSize(6001, 3997) << QSize(384, 256) << int(QImage::Format_RGB32);
        QTest::newRow("vers 1024") << QSize(3000, 2000) << QSize(1024, 683) << int(QImage::Format_RGB32);
        QTest::newRow("prémultipliée") << QSize(2999, 1001) << QSize(512, 171) << int(QImage::Format_ARGB32_Premultiplied);
        // 700 → 384 is a ratio of about 1.82, below two.
        QTest::newRow("rapport sous 2") << QSize(700, 500) << QSize(384, 274) << int(QImage::Format_RGB32);
        QTest::newRow("niveaux de gris") << QSize(2000, 1500) << QSize(384, 288) << int(QImage::Format_Grayscale8);
    }

    void reduction_des_copies()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, cible);
        QFETCH(int, format);
        // Smooth areas and fine detail: a gradient with a checkerboard of 3-pixel squares.
        QImage image(source, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y) {
            auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                const int damier = ((x / 3 + y / 3) % 2) * 60;
                ligne[x] = qRgb(x * 190 / source.width() + damier, y * 190 / source.height() + damier, 128);
            }
        }
        // The pattern is built in RGB32 and then converted, so each row runs the reduction on its
        // own pixel format.
        image = image.convertToFormat(QImage::Format(format));
        const QImage obtenue = CopiesEcran::reduire(image, cible);
        // Qt's smooth scaling of the same image is the reference.
        const QImage attendue = image.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(obtenue.size(), cible);
        double ecart = 0;
        int pire = 0;
        for (int y = 0; y < cible.height(); ++y)
            for (int x = 0; x < cible.width(); ++x) {
                const QRgb a = obtenue.pixel(x, y), b = attendue.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    ecart += std::abs(d);
                    pire = std::max(pire, std::abs(d));
                }
            }
        // The sum of absolute channel differences is divided by the pixel count times three
        // channels, giving a mean per channel; it must stay under 3 and the worst single channel
        // under 40.
        ecart /= cible.width() * cible.height() * 3.0;
        QVERIFY2(ecart < 3 && pire < 40, qPrintable(QString("%1 %2").arg(ecart).arg(pire)));
    }

    void copie_de_travail()
    {
        const QPixmap petite = image(1600, 900);
        // A 1600 × 900 original is kept as is, since it is already within the preview size.
        QCOMPARE(ResizablePixmapItem::_make_preview(Original(petite.toImage())).size(), QSize(1600, 900));
        const QPixmap grande = image(3000, 2000);
        // 3000 × 2000 is brought to 1600 wide: 2000 × 1600 / 3000 = 1066.67, truncated to 1066.
        QCOMPARE(ResizablePixmapItem::_make_preview(Original(grande.toImage())).size(), QSize(1600, 1066));
        QVERIFY(ResizablePixmapItem::_make_preview(Original()).isNull());

        ResizablePixmapItem element(grande);
        // The working preview is built lazily: neither construction nor fitting into a box creates
        // it, only preparer_manipulation.
        QVERIFY(!element._apercu_cache);
        element._set_display_size(256, 256);
        QVERIFY(!element._apercu_cache); // fitting into a box does not force it
        element.preparer_manipulation();
        QCOMPARE(element._apercu_cache->width(), 1600);
        QCOMPARE(element.original.image().cacheKey(), grande.toImage().cacheKey());
    }

    void element_vide()
    {
        // An element built from a null pixmap has an empty rect, no preview and no origine.
        ResizablePixmapItem element{QPixmap()};
        QVERIFY(element.rect.isEmpty());
        QVERIFY(element._preview_pixmap().isNull());
        QVERIFY(!element.origine);
        // No image, no ratio: a corner stretches freely, and the element stays empty.
        QCOMPARE(rect_redimensionne(QRectF(0, 0, 100, 50), "bottom_right", QPointF(80, 80), QSize()),
                 QRectF(0, 0, 80, 80));
        // A handle move on an empty element leaves it empty.
        element.handle_move("bottom_right", QPointF(50, 50));
        QVERIFY(element.rect.isEmpty());
    }

    void redimensionnement_par_poignee_data()
    {
        // Element 200 × 100 at (100, 100), original 400 × 200; the pointer in its coordinates.
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QPointF>("pointeur");
        QTest::addColumn<QRectF>("attendu"); // in the scene
        // Worked case: the corner goes to x = 300, so the width is 300 and the 2:1 ratio gives a
        // height of 150; the top-left stays at (100, 100).
        QTest::newRow("bottom_right") << "bottom_right" << QPointF(300, 40) << QRectF(100, 100, 300, 150);
        // Worked case: the bottom-right stays at local (200, 100); a left edge at 100 gives a
        // width of 100 and a height of 50, so the top-left is local (100, 50), scene (200, 150).
        QTest::newRow("top_left") << "top_left" << QPointF(100, 0) << QRectF(200, 150, 100, 50);
        QTest::newRow("top_right") << "top_right" << QPointF(100, 80) << QRectF(100, 150, 100, 50);
        QTest::newRow("bottom_left") << "bottom_left" << QPointF(-100, 150) << QRectF(0, 100, 300, 150);
        // Edge handles read only their own axis: the 999 on the other axis is ignored, and the
        // ratio is not applied.
        QTest::newRow("top") << "top" << QPointF(999, -50) << QRectF(100, 50, 200, 150);
        QTest::newRow("bottom") << "bottom" << QPointF(-999, 30) << QRectF(100, 100, 200, 30);
        QTest::newRow("left") << "left" << QPointF(150, 999) << QRectF(250, 100, 50, 100);
        QTest::newRow("right") << "right" << QPointF(20, -999) << QRectF(100, 100, 20, 100);
        // A size under 20 units on the dragged axis is refused and the element stays 200 × 100.
        QTest::newRow("19 de large: ignoré") << "right" << QPointF(19, 0) << QRectF(100, 100, 200, 100);
        QTest::newRow("19 de haut: ignoré") << "top" << QPointF(0, 81) << QRectF(100, 100, 200, 100);
        QTest::newRow("coin à 19: ignoré") << "bottom_right" << QPointF(19, 300) << QRectF(100, 100, 200, 100);
        // The floor is tested before the ratio: 30 wide passes, then 15 high.
        QTest::newRow("coin plat permis") << "bottom_right" << QPointF(30, 25) << QRectF(100, 100, 30, 15);
    }

    void redimensionnement_par_poignee()
    {
        QFETCH(QString, cle);
        QFETCH(QPointF, pointeur);
        QFETCH(QRectF, attendu);
        // The element is added to a scene and placed so that the expected rects, given in scene
        // coordinates, check the position as well as the size.
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(image(400, 200));
        element->_set_display_size(200, 200);
        scene.addItem(element);
        element->setPos(100, 100);
        // The element starts marked as freshly pasted; the handle move must clear that flag.
        element->marquer_colle(true);

        element->handle_move(cle, pointeur);
        QCOMPARE(element->mapRectToScene(element->rect), attendu);
        // The pixmap shown is rebuilt at the new size, not only the rect.
        QCOMPARE(element->pixmap().size(), attendu.size().toSize());
        // The handle's scene position equals its pos mapped through the element, so pos is
        // expressed in the element's own coordinates.
        QCOMPARE(element->handles[cle]->scenePos(),
                 element->mapToScene(element->handles[cle]->pos()));
        // Handles are laid out again on the new rect: the corner handle at its corner and the top
        // handle at the middle of the top edge.
        QCOMPARE(element->handles["bottom_right"]->pos(), element->rect.bottomRight());
        QCOMPARE(element->handles["top"]->pos(), QPointF(element->rect.center().x(), 0));
        QVERIFY(!element->fraichement_colle);
    }

    void coin_rend_les_proportions_de_l_original()
    {
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(image(400, 200));
        element->_set_display_size(200, 200);
        scene.addItem(element);
        // Edge handles stretch freely: 200 × 100 becomes 200 × 180, then 120 × 180.
        element->handle_move("bottom", QPointF(0, 180)); // 200 × 180, stretched
        QCOMPARE(element->rect.size(), QSizeF(200, 180));
        element->handle_move("right", QPointF(120, 0));
        QCOMPARE(element->rect.size(), QSizeF(120, 180));
        // A corner restores the original's 2:1 ratio. The right edge at 120 and pointer x −80 give
        // a width of 200 and so a height of 100. The bottom edge stays at 180, so the rect lands
        // at scene (−80, 80).
        element->handle_move("top_left", QPointF(-80, 0));
        QCOMPARE(element->rect.size(), QSizeF(200, 100));
        QCOMPARE(element->mapRectToScene(element->rect), QRectF(-80, 80, 200, 100));
    }

    // A corner drag on a very flat image rounds its height under one unit:
    // the element keeps a one-unit thumbnail instead of vanishing.
    void coin_sur_une_image_tres_plate()
    {
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(image(2000, 10));
        // 2000 × 10 fitted into 256 is 256 × 1.28 units.
        element->_set_display_size(256, 256);
        scene.addItem(element);
        // Dragging the corner to x = 100 gives a height of 100 × 10 / 2000 = 0.5, which is kept at
        // one unit rather than zero.
        element->handle_move("bottom_right", QPointF(100, 30));
        QCOMPARE(element->pixmap().size(), QSize(100, 1));
        QCOMPARE(element->rect, QRectF(0, 0, 100, 1));
        // Finishing the resize keeps the one-unit pixmap too.
        element->fin_redimension();
        QCOMPARE(element->pixmap().size(), QSize(100, 1));
    }

    // Through real mouse events: the handle raises the fast flag while it
    // drags, scales fast, and rescales smoothly at the release.
    void glisser_une_poignee_dans_une_vue()
    {
        QGraphicsScene scene(0, 0, 600, 400);
        auto *element = new ResizablePixmapItem(image(400, 200));
        element->_set_display_size(200, 200);
        scene.addItem(element);
        element->setPos(50, 50);
        // A real view shown on screen, so that the presses go through the scene's mouse grabbing
        // to the handle.
        QGraphicsView vue(&scene);
        vue.setFixedSize(700, 500);
        vue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vue));

        const QPoint poignee = vue.mapFromScene(element->handles["bottom_right"]->scenePos());
        // Pressing on the handle raises the fast-rendering flag and builds the working preview
        // before any move.
        QTest::mousePress(vue.viewport(), Qt::LeftButton, {}, poignee);
        QVERIFY(RenduRapide::actif);
        QVERIFY(element->_apercu_cache);
        // The move is built by hand so that it carries LeftButton as a held button, as a real drag
        // does.
        QMouseEvent deplacement(QEvent::MouseMove, poignee + QPoint(100, 0),
                                vue.viewport()->mapToGlobal(poignee + QPoint(100, 0)),
                                Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vue.viewport(), &deplacement);
        // The view is unscaled, so 100 view pixels are 100 units: a width of 300, then 150 high
        // from the ratio. Dragging the bottom-right corner leaves the position unchanged.
        QCOMPARE(element->rect.size(), QSizeF(300, 150));
        QCOMPARE(element->scenePos(), QPointF(50, 50));
        QTest::mouseRelease(vue.viewport(), Qt::LeftButton, {}, poignee + QPoint(100, 0));
        // The release lowers the flag and rescales the pixmap to the final 300 × 150.
        QVERIFY(!RenduRapide::actif);
        QCOMPARE(element->pixmap().size(), QSize(300, 150));
    }

    // Only the left button resizes: a right or middle drag on a handle leaves
    // the element as it was and starts no fast rendering.
    void seul_le_bouton_gauche_redimensionne_data()
    {
        QTest::addColumn<Qt::MouseButton>("bouton");
        QTest::newRow("droit") << Qt::RightButton;
        QTest::newRow("milieu") << Qt::MiddleButton;
    }

    void seul_le_bouton_gauche_redimensionne()
    {
        QFETCH(Qt::MouseButton, bouton);
        QGraphicsScene scene(0, 0, 600, 400);
        auto *element = new ResizablePixmapItem(image(400, 200));
        element->_set_display_size(200, 200);
        scene.addItem(element);
        element->setPos(50, 50);
        QGraphicsView vue(&scene);
        vue.setFixedSize(700, 500);
        vue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vue));

        const QPoint poignee = vue.mapFromScene(element->handles["bottom_right"]->scenePos());
        // Sends one mouse event with the tested button as its cause and tenus as the buttons held.
        auto envoyer = [&](QEvent::Type type, QPoint ici, Qt::MouseButtons tenus) {
            QMouseEvent evenement(type, ici, vue.viewport()->mapToGlobal(ici), bouton, tenus, {});
            QApplication::sendEvent(vue.viewport(), &evenement);
        };
        envoyer(QEvent::MouseButtonPress, poignee, bouton);
        // A press with another button raises no fast-rendering flag.
        QVERIFY(!RenduRapide::actif);
        QMouseEvent deplacement(QEvent::MouseMove, poignee + QPoint(100, 0),
                                vue.viewport()->mapToGlobal(poignee + QPoint(100, 0)),
                                Qt::NoButton, bouton, {});
        QApplication::sendEvent(vue.viewport(), &deplacement);
        envoyer(QEvent::MouseButtonRelease, poignee + QPoint(100, 0), Qt::NoButton);
        // After a full press, move and release with that button, size, pixmap and position are all
        // unchanged.
        QCOMPARE(element->rect.size(), QSizeF(200, 100));
        QCOMPARE(element->pixmap().size(), QSize(200, 100));
        QCOMPARE(element->scenePos(), QPointF(50, 50));
        QVERIFY(!RenduRapide::actif);
    }

    // Only what no opaque element above hides is drawn.
    void partie_visible_data()
    {
        // "dessus" selects what is placed over the element: nothing, an opaque or a translucent
        // image, a hidden one, or an opaque one with a lower z value.
        QTest::addColumn<QString>("dessus");
        QTest::addColumn<QRegion>("attendue");
        const QRegion entiere(QRect(0, 0, 200, 100));
        QTest::newRow("rien au-dessus") << "" << entiere;
        QTest::newRow("opaque au-dessus")
            << "opaque" << entiere.subtracted(QRect(QPoint(41, 20), QPoint(339, 318)));
        QTest::newRow("transparent au-dessus") << "transparent" << entiere;
        QTest::newRow("caché au-dessus") << "caché" << entiere;
        QTest::newRow("opaque au-dessous") << "dessous" << entiere;
    }

    void partie_visible()
    {
        QFETCH(QString, dessus);
        QFETCH(QRegion, attendue);
        QGraphicsScene scene;
        auto *element = new ResizablePixmapItem(image(200, 100));
        scene.addItem(element);
        if (!dessus.isEmpty()) {
            // The translucent case uses an ARGB image with half alpha; every other case uses RGB32
            // with no alpha.
            QImage i(300, 300, dessus == "transparent" ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            i.fill(dessus == "transparent" ? QColor(128, 0, 0, 128) : QColor(Qt::darkRed));
            auto *autre = new ResizablePixmapItem(QPixmap::fromImage(i));
            scene.addItem(autre);
            autre->setPos(50.3, 29.6);
            autre->setVisible(dessus != "caché");
            if (dessus == "dessous")
                autre->setZValue(-1);
        }
        element->setPos(10, 10);
        // Painted in its own coordinates: the element above lies at (40.3, 19.6)
        // there, and only the pixels wholly inside it are hidden.
        const QTransform monde;
        // With an identity transform, element coordinates are device pixels; the 1000 × 1000
        // screen does not limit the result.
        QCOMPARE(element->partie_visible(monde, QRect(0, 0, 1000, 1000)), attendue);
        // The screen limits it too.
        QCOMPARE(element->partie_visible(monde, QRect(0, 0, 40, 1000)), attendue & QRect(0, 0, 40, 1000));
    }

    // A pile of elements, some transparent, hidden, lowered or half opaque,
    // restacked, deleted and added between paints: each element's visible part
    // is, pixel by pixel, what no opaque element above it (in the scene's own
    // stacking) wholly covers.
    void partie_visible_d_une_pile()
    {
        QGraphicsScene scene;
        QList<ResizablePixmapItem *> elements;
        auto ajouter = [&](int i) {
            // Every seventh element from the fourth on (3, 10, 17, …) has alpha and so hides
            // nothing.
            const bool transparent = i % 7 == 3;
            // Widths and heights cycle with i, so the rects overlap in many different ways.
            QImage motif(40 + 13 * (i % 5), 30 + 11 * (i % 4),
                         transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            motif.fill(transparent ? QColor(0, 0, 200, 100) : QColor::fromHsv((i * 37) % 360, 200, 200));
            auto *element = new ResizablePixmapItem(QPixmap::fromImage(motif));
            scene.addItem(element);
            // A cascade, with a few strays across it.
            element->setPos(i % 6 == 5 ? QPointF(97.3 - 4.1 * i, 11.7 * (i % 9))
                                       : QPointF(6.35 * i, 4.9 * i + 0.25));
            elements << element;
        };
        for (int i = 0; i < 40; ++i)
            ajouter(i);
        // One hidden element, one at half opacity and one lowered below the rest: none of them may
        // hide anything.
        elements[12]->setVisible(false);
        elements[20]->setOpacity(0.5);
        elements[30]->setZValue(-1);

        // Scaled and shifted by fractions, as a zoomed view paints.
        const QTransform vue = QTransform::fromScale(1.7, 1.7) * QTransform::fromTranslate(-13.4, 7.6);
        const QRect ecran(0, 0, 300, 260);
        auto verifier = [&](const char *etape) -> QString {
            // Items from top to bottom: walking this list until the element is reached gives
            // exactly the items stacked above it.
            const QList<QGraphicsItem *> ordre = scene.items(Qt::DescendingOrder);
            for (ResizablePixmapItem *element : std::as_const(elements)) {
                const QTransform monde = element->sceneTransform() * vue;
                const QRegion obtenue = element->partie_visible(monde, ecran);
                QList<QRectF> dessus;
                for (QGraphicsItem *item : ordre) {
                    if (item == element)
                        break;
                    // Only visible, fully opaque elements whose pixmap has no alpha count as
                    // covering.
                    if (item->type() == ResizablePixmapItem::Type && item->isVisible()
                        && item->opacity() >= 1.0
                        && !static_cast<ResizablePixmapItem *>(item)->pixmap().hasAlphaChannel())
                        dessus << vue.mapRect(item->mapRectToScene(static_cast<ResizablePixmapItem *>(item)->rect));
                }
                QRegion attendue;
                // Candidate pixels are the element's mapped rect, aligned outward and clipped to
                // the screen.
                const QRect entiere = vue.mapRect(element->mapRectToScene(element->rect)).toAlignedRect() & ecran;
                for (int y = entiere.top(); y <= entiere.bottom(); ++y)
                    for (int x = entiere.left(); x <= entiere.right(); ++x) {
                        const bool couvert = std::any_of(dessus.begin(), dessus.end(), [&](const QRectF &r) {
                            // A pixel spans [x, x+1] × [y, y+1]; it is covered only if that whole
                            // square lies inside one covering rect.
                            return x >= r.left() && x + 1 <= r.right() && y >= r.top() && y + 1 <= r.bottom();
                        });
                        if (!couvert)
                            attendue += QRect(x, y, 1, 1);
                    }
                // Compared as sets of pixels: a region built pixel by pixel
                // need not be cut into the same rectangles.
                if (!obtenue.xored(attendue).isEmpty())
                    return QStringLiteral("%1 : élément %2").arg(etape).arg(elements.indexOf(element));
            }
            // Within a view's frame, worked out once for the whole pile.
            pile_elements::debut_image(&scene, vue, ecran);
            QString ecart;
            for (ResizablePixmapItem *element : std::as_const(elements)) {
                const QTransform monde = element->sceneTransform() * vue;
                const QRegion dans_l_image = element->partie_visible(monde, ecran);
                pile_elements::fin_image();
                const QRegion seule = element->partie_visible(monde, ecran);
                pile_elements::debut_image(&scene, vue, ecran);
                if (ecart.isEmpty() && !dans_l_image.xored(seule).isEmpty())
                    ecart = QStringLiteral("%1, dans l'image : élément %2").arg(etape).arg(elements.indexOf(element));
            }
            pile_elements::fin_image();
            return ecart;
        };
        QCOMPARE(verifier("pile"), QString());
        // Each step changes the stacking between checks: a raised z, a deletion, a re-add, a new
        // element and a fractional move.
        elements[0]->setZValue(2); // the bottom one goes over every other
        QCOMPARE(verifier("remonté"), QString());
        // takeAt removes the element from the list before it is deleted, so the checks never touch
        // it again.
        delete elements.takeAt(25);
        QCOMPARE(verifier("supprimé"), QString());
        scene.removeItem(elements[5]);
        // Re-adding puts it above the elements with the same z, which the scene's order and the
        // computation must both reflect.
        scene.addItem(elements[5]); // back on top of its equals
        QCOMPARE(verifier("rajouté"), QString());
        ajouter(40);
        elements[8]->setPos(elements[8]->pos() + QPointF(31.5, -2.25));
        QCOMPARE(verifier("ajouté et déplacé"), QString());
    }

    // Close up over a cascade: the drawing that skips hidden parts gives the
    // very pixels of the whole drawing, and hidden images ask for no copy.
    void cascade_vue_de_pres()
    {
        QGraphicsScene scene(0, 0, 600, 400);
        QList<ResizablePixmapItem *> elements;
        for (int i = 0; i < 4; ++i) {
            QImage motif(3000, 2000, QImage::Format_RGB32);
            for (int y = 0; y < motif.height(); ++y) {
                auto *ligne = reinterpret_cast<QRgb *>(motif.scanLine(y));
                for (int x = 0; x < motif.width(); ++x)
                    ligne[x] = qRgb((x / 7 + 60 * i) & 255, (y / 5) & 255, ((x ^ y) + i * 40) & 255);
            }
            auto *element = new ResizablePixmapItem(QPixmap::fromImage(motif));
            element->_set_display_size(256, 256);
            scene.addItem(element);
            element->setPos(20 + 30 * i, 20 + 30 * i);
            elements << element;
        }
        // A fifth one, wholly under the last.
        auto *cache = new ResizablePixmapItem(image(3000, 2000, Qt::yellow));
        cache->_set_display_size(100, 100);
        scene.addItem(cache);
        cache->setPos(150, 150);
        cache->setZValue(-0.5);

        QGraphicsView vue(&scene);
        vue.setFixedSize(900, 700);
        vue.setRenderHint(QPainter::SmoothPixmapTransform);
        vue.setBackgroundBrush(Qt::darkGray);
        // At a scale of 3.5 the last element's 256 units cover 896 device pixels; the test expects
        // the 1024 tier for it.
        vue.setTransform(QTransform::fromScale(3.5, 3.5));
        vue.centerOn(200, 200);
        vue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vue));
        // The first grab paints and queues the copies the visible elements need; waiting lets them
        // all finish.
        vue.viewport()->grab();
        CopiesEcran::instance().attendre();
        // The fully hidden element got no tier and no copy was queued for it.
        QCOMPARE(cache->_hd_palier, 0);
        QVERIFY(!CopiesEcran::instance().contient(cache->original, 384));

        // The second grab paints with the finished copies, skipping hidden parts.
        const QImage rognee = vue.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(elements.last()->_hd_palier, 1024);
        // With a clip set beforehand, every element is drawn whole.
        QImage entiere(vue.viewport()->size(), QImage::Format_RGB32);
        entiere.fill(Qt::black);
        {
            QPainter peintre(&entiere);
            peintre.setClipRect(entiere.rect());
            vue.render(&peintre, entiere.rect(), vue.viewport()->rect());
        }
        QCOMPARE(rognee, entiere);
    }

    // The element paints its handles: their colours by its state, over the
    // elements below and under those above, repainted where they were when it
    // moves, and its presses taken only on the picture itself.
    void poignees_peintes_avec_l_element()
    {
        QGraphicsScene scene(0, 0, 500, 300);
        scene.setBackgroundBrush(Qt::white);
        auto *dessous = new ResizablePixmapItem(image(100, 80, Qt::darkCyan));
        scene.addItem(dessous);
        dessous->setPos(50, 50);
        auto *dessus = new ResizablePixmapItem(image(60, 60, Qt::darkMagenta));
        scene.addItem(dessus);
        dessus->setPos(120, 100);
        QGraphicsView vue(&scene);
        vue.setFixedSize(1100, 700);
        vue.setTransform(QTransform::fromScale(2, 2));
        // Minimal updates repaint only changed areas, so handles painted in the wrong place or not
        // cleaned up after a move stay visible in the grab.
        vue.setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
        vue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vue));
        // What the window shows, repaints and leftovers included.
        auto ecran = [&] {
            QCoreApplication::processEvents();
            return vue.screen()->grabWindow(vue.winId()).toImage();
        };
        auto couleur = [&](const QImage &vu, QPointF scene_pt) {
            // Maps a scene point to view pixels and then to the view widget, since the screen grab
            // covers the whole window, frame included.
            const QPoint ici = vue.viewport()->mapTo(&vue, vue.mapFromScene(scene_pt));
            return QColor(vu.pixel(ici)).name();
        };
        const QString fg = QColor(theme::FG).name(), accent = QColor(theme::ACCENT).name();
        const QString choisie = QColor(COULEUR_CHOISIE).name(), colle = QColor(COULEUR_COLLE).name();
        struct Etat {
            bool choisi, colle;
            QString fond, bord;
        };
        // Expected colours per state: plain shows FG with an ACCENT border, and selected shows the
        // chosen colour for both. Pasted shows FG with the pasted colour whether selected or not.
        for (const Etat &etat : {Etat{false, false, fg, accent}, Etat{true, false, choisie, choisie},
                                 Etat{true, true, fg, colle}, Etat{false, true, fg, colle}}) {
            dessous->setSelected(etat.choisi);
            dessous->marquer_colle(etat.colle);
            const QImage vu = ecran();
            // top_left: its middle on the corner, its border 6 units out, outside the picture.
            QCOMPARE(couleur(vu, {50, 50}), etat.fond);
            QCOMPARE(couleur(vu, {44, 50}), etat.bord);
            QCOMPARE(couleur(vu, {50, 44}), etat.bord);
            QCOMPARE(couleur(vu, {100, 50}), etat.fond); // top
        }
        dessous->setSelected(false);
        dessous->marquer_colle(false);
        QImage vu = ecran();
        // bottom_right of the lower element lies under the upper one; the
        // upper one's top_left lies over the lower one's picture.
        QCOMPARE(couleur(vu, {150, 130}), QColor(Qt::darkMagenta).name());
        // The upper element's top-left handle is painted over the lower element's picture. Ten
        // units left of it, (110, 100) is beyond the handle and shows the lower picture.
        QCOMPARE(couleur(vu, {120, 100}), fg);
        QCOMPARE(couleur(vu, {110, 100}), QColor(Qt::darkCyan).name());

        dessous->setPos(250, 150);
        vu = ecran();
        // After the move, every spot where the old handles were is back to the white background:
        // nothing is left behind.
        for (const QPointF &avant : {QPointF(44, 44), QPointF(50, 50), QPointF(100, 44), QPointF(44, 90)})
            QCOMPARE(couleur(vu, avant), QColor(Qt::white).name());
        QCOMPARE(couleur(vu, {250, 150}), fg);
        QCOMPARE(couleur(vu, {244, 150}), accent);

        // Just outside the picture: a handle, or nothing of the element.
        QVERIFY(!dessous->contains(dessous->mapFromScene(QPointF(246, 170))));
        QVERIFY(!scene.items(QPointF(246, 170)).contains(dessous));
        // Near the top-left corner, just outside the picture, the item found is a handle.
        QCOMPARE(scene.itemAt(QPointF(246, 146), QTransform())->type(), int(HandleItem::Type));
        QCOMPARE(scene.itemAt(QPointF(260, 170), QTransform()), dessous);
    }

    void curseurs_des_poignees()
    {
        QCOMPARE(HandleItem::curseur_pour("top_left"), Qt::SizeFDiagCursor);
        QCOMPARE(HandleItem::curseur_pour("bottom_right"), Qt::SizeFDiagCursor);
        QCOMPARE(HandleItem::curseur_pour("top_right"), Qt::SizeBDiagCursor);
        QCOMPARE(HandleItem::curseur_pour("bottom_left"), Qt::SizeBDiagCursor);
        QCOMPARE(HandleItem::curseur_pour("top"), Qt::SizeVerCursor);
        QCOMPARE(HandleItem::curseur_pour("left"), Qt::SizeHorCursor);
        // An unknown key gets the arrow cursor.
        QCOMPARE(HandleItem::curseur_pour("milieu"), Qt::ArrowCursor);
    }

    void feuille()
    {
        // The third argument 2 gives the label "Page 3". A square sheet counts as portrait, and
        // 842 × 595 does not.
        PaperItem carree(300, 300, 2);
        QVERIFY(carree.is_portrait());
        QVERIFY(!PaperItem(842, 595).is_portrait());
        QCOMPARE(carree.etiquette()->text(), QString("Page 3"));
        QCOMPARE(carree.etiquette()->pos(), QPointF(0, -20));
        // The bounding rect reaches 56 units past the sheet on every side, yet a point in that
        // margin is not contained.
        QCOMPARE(carree.boundingRect(), QRectF(-56, -56, 412, 412));
        QVERIFY(!carree.contains(QPointF(-10, 150)));
        QVERIFY(!(carree.flags() & QGraphicsItem::ItemIsSelectable));
        carree.setPos(100, 0);
        // scene_page_rect follows the item's position: the sheet at (100, 0) gives (100, 0, 300,
        // 300).
        QCOMPARE(carree.scene_page_rect(), QRectF(100, 0, 300, 300));
    }

    void profil_de_l_ombre()
    {
        QImage toile(400, 400, QImage::Format_ARGB32);
        toile.fill(Qt::transparent);
        QPainter painter(&toile);
        peindre_ombre_douce(&painter, QRectF(100, 100, 200, 200));
        painter.end();
        // Alpha at the centre of the shadow's core is 135; it falls off past the core, reaching 0
        // at 360 and beyond the rounded corner's radius.
        QCOMPARE(qAlpha(toile.pixel(200, 200)), 135);   // the core, moved down by 10
        const int pres = qAlpha(toile.pixel(200, 312));  // 2 units below the core
        const int loin = qAlpha(toile.pixel(200, 350));  // 40 units below
        QVERIFY2(pres > 110 && pres <= 135, qPrintable(QString::number(pres)));
        QVERIFY2(loin < 14, qPrintable(QString::number(loin)));
        QCOMPARE(qAlpha(toile.pixel(200, 360)), 0);      // past the fringe
        QVERIFY(qAlpha(toile.pixel(95, 105)) > 110);   // round corner, near
        QCOMPARE(qAlpha(toile.pixel(58, 68)), 0);      // round corner, past its radius
    }

    // What a printer receives: a white sheet, no label, border, shadow,
    // handle or outline, and the element drawn from its full original.
    void ce_que_recoit_l_imprimante()
    {
        // The sheet's screen colour is set to magenta so that a white printed sheet shows the
        // colour is not used for printing; writing nullptr afterwards clears the setting.
        config::ecrire("paper_bg", "#ff00ff");
        QGraphicsScene scene;
        auto *feuille = new PaperItem(200, 200, 0);
        scene.addItem(feuille);
        feuille->setPos(50, 50);
        auto *element = new ResizablePixmapItem(rayures(1000));
        element->_set_display_size(100, 100);
        scene.addItem(element);
        element->setPos(60, 60);
        element->setSelected(true);
        element->marquer_colle(true);

        const QString pdf = dossier_.filePath("feuille.pdf");
        {
            // A 300 × 300 point page with no margins, so the scene's 0–300 square maps onto the
            // whole page.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QSizeF(300, 300), QPageSize::Point));
            printer.setFullPage(true);
            printer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&printer);
            scene.render(&painter, QRectF(0, 0, printer.width(), printer.height()),
                         QRectF(0, 0, 300, 300));
        }
        config::ecrire("paper_bg", nullptr);

        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        // Ten pixels a point: the 1000-pixel image covers 1000 pixels.
        const QImage rendu = document.render(0, QSize(3000, 3000));
        QVERIFY(!rendu.isNull());
        // What nothing painted stays transparent: lay it on white paper.
        QImage page(rendu.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, rendu);
        auto blanc = [&](double x, double y) {
            const QColor c = page.pixelColor(int(x * 10), int(y * 10));
            return c.red() > 245 && c.green() > 245 && c.blue() > 245;
        };
        // Inside the sheet but away from the element: white, not magenta.
        QVERIFY(blanc(240, 240));   // the sheet, magenta on screen
        // The label would sit 20 units above the sheet at y = 50, around y = 30 to 50; a row at y
        // = 38 across it must be blank.
        for (double x = 50; x < 110; x += 2)
            QVERIFY2(blanc(x, 38), "label");
        // Below the sheet's bottom edge at y = 250, where the shadow would fall.
        QVERIFY2(blanc(150, 262) && blanc(150, 280), "shadow");
        // The sheet's left edge and just past its right edge, where a border would be drawn.
        QVERIFY2(blanc(50, 150) && blanc(250.2, 150), "border");
        // The element spans 60 to 160; these points lie near its corners and bottom edge, where
        // handles would be painted.
        QVERIFY2(blanc(55, 55) && blanc(165, 165) && blanc(110, 165), "handles");

        int noirs = 0, clairs = 0, transitions = 0;
        bool precedent = false;
        // The element covers pixels 600 to 1600; the scan keeps 20 pixels inside each side, on row
        // 1100, i.e. y = 110.
        for (int x = 620; x < 1580; ++x) {
            const int gris = qGray(page.pixel(x, 1100));
            const bool clair = gris > 128;
            noirs += gris < 60;
            clairs += gris > 200;
            // The 1000-pixel image spans 1000 device pixels, so the four-pixel stripe period gives
            // about 480 changes over 960 pixels. Over 200 requires detail that only the full
            // original carries.
            transitions += x > 620 && clair != precedent;
            precedent = clair;
        }
        QVERIFY2(noirs > 200 && clairs > 200, qPrintable(QString("%1 %2").arg(noirs).arg(clairs)));
        QVERIFY2(transitions > 200, qPrintable(QString::number(transitions)));

        QProcess pdfimages;
        // Lists the images embedded in the PDF. After its two header lines, the first image's line
        // has width and height as fields 3 and 4.
        pdfimages.start("pdfimages", {"-list", pdf});
        if (!pdfimages.waitForFinished(30000) || pdfimages.exitCode() != 0)
            QSKIP("pdfimages is not available");
        const QStringList lignes = QString::fromUtf8(pdfimages.readAllStandardOutput()).split('\n');
        QVERIFY(lignes.size() >= 3);
        const QStringList champs = lignes[2].simplified().split(' ');
        // The embedded image is 1000 × 1000: the full original, not a reduced copy.
        QCOMPARE(champs[3], QString("1000"));
        QCOMPARE(champs[4], QString("1000"));
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstGraphicsItems)
#include "tst_graphics_items.moc"
