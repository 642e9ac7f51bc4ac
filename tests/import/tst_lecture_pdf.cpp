/*
 * Checks PDF reading: the pixel size of a rendered page, the lower resolution chosen for long
 * documents, flattening onto white, the loading of several kinds of PDF, the error texts for
 * unreadable files, the cropping of white borders and a stop during a long load. Sizes come from
 * rendu, loads from lecture_pdf::_load_pdf or aiguillage::charger, and test PDFs from ecrire_pdf,
 * Ghostscript or qpdf. initTestCase points HOME and the data folders into dossier_ and reloads the
 * settings before anything reads them. init sets render_dpi back to 300 before each test, since
 * several tests change it.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/lecture_pdf.h"
#include "import/origines.h"
#include "import/rendu.h"
#include "printer/driver_velinor.h"
#include "support/arret.h"
#include "support/fichiers.h"

#include "support/pages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An opaque all-white page of w × h pixels, standing for a rendered page in the cropping checks.
QImage page_blanche(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Checks every pixel of zone, bottom and right edges included, for exact white; one differing
// pixel makes it false.
bool est_blanc(const QImage &image, QRect zone)
{
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

class TstLecturePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        qputenv("LOCALAPPDATA", dossier_.filePath("local").toLocal8Bit());
        qputenv("XDG_DATA_HOME", dossier_.filePath("local").toLocal8Bit());
        // The settings are reread after the environment changes, so they come from the new
        // folders.
        config::recharger();
        // The driver's print folder must exist for
        // impression_rognee_seulement_depuis_le_dossier_des_impressions to write there.
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions()));
    }

    void init() { config::ecrire("render_dpi", 300); }

    void taille_de_rendu_data()
    {
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("h");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("attendu");
        // 595 × 300 / 72 ≈ 2479.2 and 842 × 300 / 72 ≈ 3508.3 round to 2479 × 3508.
        QTest::newRow("A4 300 dpi") << 595.0 << 842.0 << 300 << QSize(2479, 3508);
        QTest::newRow("A4 600 dpi") << 595.0 << 842.0 << 600 << QSize(4958, 7017);
        // At 600 dpi an A3 page would be 7017 × 9925; both sides shrink by about the same factor,
        // 5317 / 7017 ≈ 7521 / 9925 ≈ 0.758, to stay within the pixel limit checked below.
        QTest::newRow("A3 600 dpi, plafond") << 842.0 << 1191.0 << 600 << QSize(5317, 7521);
        QTest::newRow("A3 paysage 600 dpi") << 1191.0 << 842.0 << 600 << QSize(7521, 5317);
        // A side of zero makes the page count as A4, 595 × 842 points, here at 300 dpi.
        QTest::newRow("largeur nulle") << 0.0 << 842.0 << 300 << QSize(2479, 3508);
        QTest::newRow("hauteur nulle") << 595.0 << 0.0 << 300 << QSize(2479, 3508);
        // At 72 dpi points equal pixels, so halves show the rounding: 2.5 → 2, 4.5 → 4, and in the
        // next row 3.5 → 4, 5.5 → 6, each to the even neighbour.
        QTest::newRow("demi vers le pair, bas") << 2.5 << 4.5 << 72 << QSize(2, 4);
        QTest::newRow("demi vers le pair, haut") << 3.5 << 5.5 << 72 << QSize(4, 6);
        // 0.1 × 96 / 72 ≈ 0.13 would round to 0; each side is raised to one pixel.
        QTest::newRow("au moins un pixel") << 0.1 << 0.1 << 96 << QSize(1, 1);
        // dpi 0 takes the render_dpi setting, 300 from init: 72 points at 300 dpi are 300 pixels.
        QTest::newRow("réglage quand dpi 0") << 72.0 << 72.0 << 0 << QSize(300, 300);
    }

    void taille_de_rendu()
    {
        QFETCH(double, l);
        QFETCH(double, h);
        QFETCH(int, dpi);
        QFETCH(QSize, attendu);
        const QSize taille = rendu::_render_size_for(l, h, dpi);
        QCOMPARE(taille, attendu);
        // Every size, reduced or not, stays within config::MAX_RENDER_PIXELS.
        QVERIFY(qint64(taille.width()) * taille.height() <= config::MAX_RENDER_PIXELS);
    }

    void garde_du_document_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("attendu");
        // Page count and expected dpi for A4 pages at 300 dpi; the values fit a document total
        // near 160 million pixels: 18 pages at 300 use 18 × 2479 × 3508 ≈ 156.5 million, 19 at 295
        // use 19 × 2438 × 3450 ≈ 159.8 million, and from 176 pages the resolution stays at 96.
        const QList<std::pair<int, int>> a300 = {{1, 300}, {18, 300}, {19, 295}, {20, 287}, {50, 181},
                                                 {100, 128}, {175, 97}, {176, 96}, {1000, 96}};
        for (const auto &[n, r] : a300)
            QTest::addRow("%d pages à 300", n) << n << 300 << r;
        // Four A4 pages at 600 dpi, 4 × 4958 × 7017 ≈ 139 million pixels, keep 600; five drop to
        // 575, 5 × 4752 × 6724 ≈ 159.8 million.
        QTest::newRow("4 pages à 600") << 4 << 600 << 600;
        QTest::newRow("5 pages à 600") << 5 << 600 << 575;
    }

    void garde_du_document()
    {
        QFETCH(int, pages);
        QFETCH(int, dpi);
        QFETCH(int, attendu);
        QCOMPARE(rendu::resolution_document(QList<QSizeF>(pages, QSizeF(595, 842)), dpi), attendu);
    }

    void garde_compte_les_pages_sans_taille_en_a4()
    {
        QList<QSizeF> pages(19, QSizeF(595, 842));
        QCOMPARE(rendu::resolution_document(pages, 300), 295);
        // A page with no usable size, width 0 and height -1, still counts as one A4 page, so 19
        // pages still give 295.
        pages[3] = QSizeF(0, -1);
        QCOMPARE(rendu::resolution_document(pages, 300), 295);
    }

    void aplatir_comme_le_peintre()
    {
        QImage source(256, 3, QImage::Format_ARGB32);
        for (int a = 0; a < 256; ++a) {
            source.setPixel(a, 0, qRgba(0, 0, 0, a));
            source.setPixel(a, 1, qRgba(200, 30, 90, a));
            source.setPixel(a, 2, qRgba(255, 255, 255, a));
        }
        // aiguillage::_composite_on_white is the reference; the rendu version must agree within
        // one step per channel at every alpha over black, a colour and white.
        const QImage attendu = aiguillage::_composite_on_white(source);
        const QImage obtenu = rendu::aplatir_sur_blanc(source);
        QCOMPARE(obtenu.format(), QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 256; ++x) {
                const QRgb a = attendu.pixel(x, y), b = obtenu.pixel(x, y);
                QVERIFY2(qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1
                             && qAbs(qBlue(a) - qBlue(b)) <= 1,
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
        // Black at alpha 128 on white gives 255 × (1 − 128 / 255) = 127 per channel.
        QCOMPARE(obtenu.pixel(128, 0), qRgb(127, 127, 127));
        // At alpha 0 the colour vanishes and only white remains.
        QCOMPARE(obtenu.pixel(0, 1), qRgb(255, 255, 255));
    }

    void pages_a_la_bonne_taille_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("attendu");
        QTest::newRow("A4 300") << QSizeF(595, 842) << 300 << QSize(2479, 3508);
        QTest::newRow("A4 600") << QSizeF(595, 842) << 600 << QSize(4958, 7017);
        QTest::newRow("A3 paysage 600") << QSizeF(1191, 842) << 600 << QSize(7521, 5317);
    }

    void pages_a_la_bonne_taille()
    {
        QFETCH(QSizeF, page);
        QFETCH(int, dpi);
        QFETCH(QSize, attendu);
        config::ecrire("render_dpi", dpi);
        // The checks below expect transparent paper and a red square covering the point 125, 125
        // in points.
        ecrire_pdf(chemin("page.pdf"), page);
        const QList<QImage> pages = images_de(lecture_pdf::_load_pdf(chemin("page.pdf")));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), attendu);
        QCOMPARE(pages[0].format(), QImage::Format_RGB32);
        // Transparent paper comes out white; the square is red where it was drawn.
        QCOMPARE(pages[0].pixel(5, 5), qRgb(255, 255, 255));
        // f turns points into pixels: dpi / 72 times the share of the full-resolution width kept;
        // A4 at 300 gives f ≈ 4.17 and a check at 520, 520, while A3 landscape at 600 gives f ≈
        // 8.33 × 7521 / 9925 ≈ 6.32.
        const double f = dpi / 72.0 * attendu.width() / qRound(page.width() * dpi / 72.0);
        QCOMPARE(pages[0].pixel(int(125 * f), int(125 * f)), qRgb(255, 0, 0));
    }

    void vingt_pages_a_287_dpi()
    {
        ecrire_pdf(chemin("vingt.pdf"), QSizeF(595, 842), 20);
        const QList<QImage> pages = images_de(lecture_pdf::_load_pdf(chemin("vingt.pdf")));
        QCOMPARE(pages.size(), 20);
        // 20 A4 pages at 300 dpi bring the document to 287; 595 × 287 / 72 ≈ 2371.7 and 842 × 287
        // / 72 ≈ 3356.3 give 2372 × 3356 for every page.
        const QSize a287 = rendu::_render_size_for(595, 842, 287);
        QCOMPARE(a287, QSize(2372, 3356));
        for (const QImage &page : pages)
            QCOMPARE(page.size(), a287);
    }

    // Each refusal names its cause; the resolution advice is kept for what
    // memory refused, never for a file that is not a readable PDF.
    void pdf_illisible_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("cause");
        QTest::newRow("vide") << "vide.pdf" << "Le fichier est vide.";
        QTest::newRow("page web nommée .pdf") << "page.pdf"
                                              << "Ce fichier n'est pas un PDF : son contenu est d'un autre type.";
        QTest::newRow("aucune page (qpdf --empty)") << "sans_pages.pdf" << "Le document ne contient aucune page.";
        QTest::newRow("tronqué") << "tronque.pdf" << "Le fichier est endommagé ou incomplet.";
        QTest::newRow("en-tête seul") << "entete.pdf" << "Le fichier est endommagé ou incomplet.";
    }

    void pdf_illisible()
    {
        QFETCH(QString, nom);
        QFETCH(QString, cause);
        const QString fichier = chemin(nom);
        const auto ecrire = [&](const QByteArray &octets) {
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(octets);
        };
        // Each row builds its file: empty, HTML under a .pdf name, a bare header and end marker,
        // qpdf's document with no page, or a cut Ghostscript PDF.
        if (nom == "vide.pdf")
            ecrire({});
        else if (nom == "page.pdf")
            ecrire("<!DOCTYPE html>\n<html><head><title>Facture</title></head><body><p>Facture</p></body></html>\n");
        else if (nom == "entete.pdf")
            ecrire("%PDF-1.7\n%%EOF\n");
        else if (nom == "sans_pages.pdf")
            QCOMPARE(QProcess::execute("qpdf", {"--empty", fichier}), 0);
        else {
            // Ghostscript writes a complete one-page PDF; only its first third is kept, so the
            // file stops mid-body.
            const QString entier = chemin("entier.pdf");
            QCOMPARE(QProcess::execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                              "-sOutputFile=" + entier, "-c",
                                              "/Helvetica findfont 30 scalefont setfont 72 700 moveto "
                                              "(Bonjour) show showpage"}),
                     0);
            QFile f(entier);
            QVERIFY(f.open(QIODevice::ReadOnly));
            ecrire(f.readAll().left(f.size() / 3));
        }
        try {
            lecture_pdf::_load_pdf(fichier);
            QFAIL("aucune erreur");
        } catch (const ErreurLecture &e) {
            // The message is always two lines, the common first line, then the row's cause.
            QCOMPARE(e.message().split('\n'), (QStringList{"Le PDF n'a pas pu être rendu.", cause}));
        }
    }

    void page_sans_largeur_rendue_en_a4()
    {
        // Ghostscript draws squares in three corners of an A4 page; the same
        // file with a MediaBox of no width must come out as Ghostscript draws the A4 one.
        config::ecrire("render_dpi", 96);
        // Squares at the lower-left, upper-left and lower-right corners of a fixed A4 page, so a
        // wrong width or a mirrored page moves or loses some of them.
        const QString a4 = chemin("coins.pdf");
        QCOMPARE(QProcess::execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                          "-sPAPERSIZE=a4", "-dFIXEDMEDIA", "-sOutputFile=" + a4, "-c",
                                          "0 0 50 50 rectfill 0 792 50 50 rectfill 545 0 50 50 rectfill showpage"}),
                 0);
        QFile f(a4);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray octets = f.readAll();
        f.close();
        QVERIFY(octets.contains("/MediaBox [0 0 595 842]"));
        octets.replace("/MediaBox [0 0 595 842]", "/MediaBox [0 0 0   842]"); // same length: offsets hold
        const QString sans_largeur = chemin("sans_largeur.pdf");
        QFile g(sans_largeur);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(octets);
        g.close();

        const QString png = chemin("coins.png");
        // Ghostscript renders the intact A4 file at 96 dpi as the reference, matching the
        // render_dpi set above.
        QCOMPARE(QProcess::execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r96",
                                          "-sOutputFile=" + png, a4}),
                 0);
        const QImage attendue = QImage(png).convertToFormat(QImage::Format_RGB32);
        const QList<QImage> pages = images_de(lecture_pdf::_load_pdf(sans_largeur));
        QCOMPARE(pages.size(), 1);
        const QImage lue = pages[0].convertToFormat(QImage::Format_RGB32);
        QCOMPARE(lue.size(), attendue.size());
        int differents = 0;
        // Counts pixels whose grey levels differ by more than 64; under 400 leaves room for edge
        // antialiasing but not for a lost 50-point square, about 67 × 67 pixels at 96 dpi.
        for (int y = 0; y < lue.height(); ++y)
            for (int x = 0; x < lue.width(); ++x)
                differents += qAbs(qGray(lue.pixel(x, y)) - qGray(attendue.pixel(x, y))) > 64;
        QVERIFY2(differents < 400, qPrintable(QString::number(differents)));
        // Set back here, though init does the same before the next test.
        config::ecrire("render_dpi", 300);
    }

    void document_demesure_refuse_avant_le_rendu()
    {
        // 45 A0 pages are 643 million pixels even at 96 dpi.
        ecrire_pdf(chemin("a0.pdf"), QSizeF(2384, 3370), 45);
        QElapsedTimer chrono;
        chrono.start();
        try {
            lecture_pdf::_load_pdf(chemin("a0.pdf"));
            QFAIL("aucune erreur");
        } catch (const ErreurLecture &e) {
            QVERIFY2(e.message().contains("45 pages"), qPrintable(e.message()));
            QCOMPARE(e.message().count('\n'), 1);
        }
        // The refusal must come from the page sizes before any rendering, within 5 s, and name the
        // page count in a two-line message.
        QVERIFY(chrono.elapsed() < 5000);
    }

    void pdf_absent_est_une_erreur_d_acces()
    {
        // A missing file raises ErreurAcces, a separate type from the ErreurLecture of a file that
        // cannot be read.
        QVERIFY_THROWS_EXCEPTION(ErreurAcces, lecture_pdf::_load_pdf(chemin("absent.pdf")));
    }

    void rognage_marges_exactes()
    {
        // At 600 × 600 the analysis copy is the image itself: margin 1 + 2 pixels.
        QImage image = page_blanche(600, 600);
        QPainter(&image).fillRect(QRect(100, 150, 100, 100), Qt::black);
        // The black 100 × 100 square plus 3 pixels on each side gives 106 × 106; the square starts
        // at 3, 3 and the pixel at 2, 2 is still white.
        const QImage coupe = lecture_pdf::_rogner_bords_blancs(image);
        QCOMPARE(coupe.size(), QSize(106, 106));
        QCOMPARE(coupe.pixel(3, 3), qRgb(0, 0, 0));
        QCOMPARE(coupe.pixel(2, 2), qRgb(255, 255, 255));
    }

    void rognage_independant_de_la_page()
    {
        QImage coupe;
        {
            QImage image = page_blanche(600, 600);
            QPainter(&image).fillRect(QRect(100, 150, 100, 100), Qt::black);
            // The crop is taken from a page that is then painted over and destroyed at the end of
            // this block.
            coupe = lecture_pdf::_rogner_bords_blancs(image);
            // Painting on either side afterwards leaves the other as it was.
            QPainter(&image).fillRect(image.rect(), Qt::green);
            // Painting a copy of the crop must reach neither the crop nor the page.
            QImage retouchee = coupe;
            QPainter(&retouchee).fillRect(retouchee.rect(), Qt::red);
            // Centre of the old black square; green shows the painting on the page itself went
            // through.
            QCOMPARE(image.pixel(150, 200), QColor(Qt::green).rgb());
        }
        // The page is gone; the crop still holds its pixels, also as a pixmap.
        QCOMPARE(coupe.size(), QSize(106, 106));
        QCOMPARE(coupe.pixel(3, 3), qRgb(0, 0, 0));
        QCOMPARE(coupe.pixel(2, 2), qRgb(255, 255, 255));
        // Conversion to a pixmap and back keeps the black.
        QCOMPARE(QPixmap::fromImage(coupe).toImage().pixel(50, 50), qRgb(0, 0, 0));
    }

    void rognage_page_a4_600_dpi()
    {
        QImage image = page_blanche(4958, 7017);
        const QRect photo(1000, 2000, 1200, 800);
        QPainter(&image).fillRect(photo, Qt::darkGreen);
        const QImage coupe = lecture_pdf::_rogner_bords_blancs(image);
        // The crop holds the whole photo, with a margin of a few pixels at most.
        const int m = 4958 / 424 + 2;
        // m = 4958 / 424 + 2 = 11 + 2 = 13, so each side of the crop may exceed the photo by at
        // most 52 pixels, while holding all of it.
        QVERIFY(coupe.width() >= photo.width() && coupe.height() >= photo.height());
        QVERIFY2(coupe.width() <= photo.width() + 4 * m && coupe.height() <= photo.height() + 4 * m,
                 qPrintable(QString("%1 × %2").arg(coupe.width()).arg(coupe.height())));
        QCOMPARE(coupe.pixel(coupe.width() / 2, coupe.height() / 2), QColor(Qt::darkGreen).rgb());
        // The top and bottom rows of the crop are white, so the margin lies outside the photo.
        QVERIFY(est_blanc(coupe, QRect(0, 0, coupe.width(), 1)));
        QVERIFY(est_blanc(coupe, QRect(0, coupe.height() - 1, coupe.width(), 1)));
    }

    void rognage_laisse_intact_data()
    {
        QTest::addColumn<QImage>("image");
        QImage petite = page_blanche(7, 40);
        petite.setPixel(3, 20, qRgb(0, 0, 0));
        // Too small an image comes back as it is, even with a black pixel to crop to.
        QTest::newRow("trop petite") << petite;
        QTest::newRow("page blanche") << page_blanche(800, 1100);
        QImage pleine = page_blanche(1000, 1000);
        QPainter(&pleine).fillRect(QRect(10, 10, 980, 980), Qt::blue);
        // Blue fills all but a 10-pixel white border, and the image comes back as it is.
        QTest::newRow("déjà pleine") << pleine;
        QImage bord_246 = page_blanche(600, 600);
        {
            QPainter p(&bord_246);
            p.fillRect(QRect(0, 0, 600, 600), QColor(255, 246, 255));
            p.fillRect(QRect(20, 20, 560, 560), Qt::white);
            p.fillRect(QRect(250, 250, 50, 50), Qt::black);
        }
        // A channel at 246 is not white, so the frame touching every edge counts as content and
        // nothing is cut.
        QTest::newRow("cadre à 246 sur un canal") << bord_246;
    }

    void rognage_laisse_intact()
    {
        QFETCH(QImage, image);
        const QImage resultat = lecture_pdf::_rogner_bords_blancs(image);
        QCOMPARE(resultat.size(), image.size());
        // The same cacheKey means the very image given is returned, not a new one.
        QCOMPARE(resultat.cacheKey(), image.cacheKey());
    }

    void rognage_gris_247_est_blanc()
    {
        QImage image = page_blanche(600, 600);
        {
            QPainter p(&image);
            p.fillRect(QRect(0, 0, 600, 600), QColor(247, 247, 247));
            p.fillRect(QRect(250, 250, 50, 50), Qt::black);
        }
        // Grey at 247 on every channel counts as white: the 50 × 50 square plus 3 pixels a side
        // gives 56 × 56; with the 246 row above, the white limit lies between 246 and 247.
        QCOMPARE(lecture_pdf::_rogner_bords_blancs(image).size(), QSize(56, 56));
    }

    void impression_rognee_seulement_depuis_le_dossier_des_impressions()
    {
        config::ecrire("render_dpi", 96);
        // The same one-page PDF, with a 72 × 36-point rectangle at 200, 300 points, is written
        // once into the driver's print folder and once elsewhere.
        const QString recue = QDir(driver_velinor::dossier_impressions()).filePath("impression_1.pdf");
        const QString ailleurs = chemin("impression_1.pdf");
        for (const QString &c : {recue, ailleurs})
            ecrire_pdf(c, QSizeF(595, 842), 1, QRectF(200, 300, 72, 36));

        config::ecrire("driver_rogner_blanc", true);
        // With driver_rogner_blanc on, loading the print crops it to the rectangle.
        const Resultat coupee = aiguillage::charger(recue);
        QCOMPARE(coupee.size(), 1);
        // 72 × 36 points at 96 dpi are 96 × 48 pixels, plus a few pixels of margin.
        QVERIFY(coupee[0].width() >= 96 && coupee[0].width() <= 96 + 12);
        QVERIFY(coupee[0].height() >= 48 && coupee[0].height() <= 48 + 12);
        // The loader notes which part of the page it kept: the square's place, in fractions.
        QVERIFY(coupee[0].origine());
        const QRectF part = coupee[0].origine()->recadrage;
        // The kept part starts at 200 / 595 ≈ 0.336 of the width and 300 / 842 ≈ 0.356 of the
        // height; its width fraction is the crop's pixel width over 793, the full page width at 96
        // dpi.
        QVERIFY(std::abs(part.x() - 200.0 / 595) < 0.01);
        QVERIFY(std::abs(part.y() - 300.0 / 842) < 0.01);
        QVERIFY(std::abs(part.width() - coupee[0].width() / 793.0) < 0.002);
        const Resultat entiere = aiguillage::charger(ailleurs);
        // Outside the print folder the page is whole: 595 × 96 / 72 ≈ 793.3 and 842 × 96 / 72 ≈
        // 1122.7 give 793 × 1123, with no crop noted.
        QCOMPARE(entiere[0].size(), QSize(793, 1123));
        QVERIFY(!entiere[0].origine() || entiere[0].origine()->recadrage.isEmpty());

        config::ecrire("driver_rogner_blanc", false);
        // With the setting off even the print comes whole; the setting is then turned back on.
        QCOMPARE(aiguillage::charger(recue)[0].size(), QSize(793, 1123));
        config::ecrire("driver_rogner_blanc", true);
    }

    void arret_demande_pendant_un_long_pdf()
    {
        // 200 pages take seconds to render: asked to stop, the reader ends within a page.
        const QString pdf = chemin("deux_cents.pdf");
        ecrire_pdf(pdf, {595, 842}, 200);
        // arreter_pendant runs the load and asks it to stop, reporting in an Arret whether it
        // ended, a time in ms and the message; here the load must end within a second with the
        // stop message.
        const Arret arret = arreter_pendant([&] { lecture_pdf::_load_pdf(pdf); });
        QVERIFY(arret.fini);
        QVERIFY2(arret.ms < 1000, qPrintable(QString::number(arret.ms)));
        QCOMPARE(arret.message, QString("chargement interrompu"));
    }
};

QTEST_MAIN(TstLecturePdf)
#include "tst_lecture_pdf.moc"
