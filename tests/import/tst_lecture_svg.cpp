/*
 * Tests the SVG reader on several points: the size it gives a drawing from its width, height and
 * viewBox, length units converted to points, pixel sizes at the configured render_dpi, the rule
 * that tells remote references from local ones, and agreement with rsvg-convert on files written
 * by pdftocairo. Pixel sizes follow points × render_dpi / 72. initTestCase sets 300 dpi, and
 * comme_rsvg_convert_le_montre lowers it to 96 and sets it back to 300 at its end. Drawings are
 * written to one temporary directory that is also HOME and are loaded either through
 * aiguillage::charger or directly with lecture_svg::_load_svg. Unreadable input and disguised
 * remote references must raise ErreurLecture.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/lecture_svg.h"
#include "import/references.h"
#include "support/fichiers.h"

#include "support/pages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstLectureSvg : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        return ecrire_fichier(dossier_, nom, contenu);
    }

private slots:
    void initTestCase()
    {
        // HOME in the temporary directory and then a reload, so the config written here stays
        // inside it.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 300);
    }

    void taille_naturelle_data()
    {
        QTest::addColumn<QSizeF>("declaree");
        QTest::addColumn<QSizeF>("attendue");
        // Sizes are in points and capped to an A4 page of 595 × 842 with their proportions kept:
        // 2000 × 1000 scales by 595 / 2000 to 595 × 297.5, and 100 × 1684 by 842 / 1684 to 50 ×
        // 842.
        QTest::newRow("100 × 100 gardé") << QSizeF(100, 100) << QSizeF(100, 100);
        QTest::newRow("2000 × 1000 réduit") << QSizeF(2000, 1000) << QSizeF(595, 297.5);
        QTest::newRow("trop haut") << QSizeF(100, 1684) << QSizeF(50, 842);
        // A missing size gives the whole A4 page, while a zero width alone is replaced by the A4
        // width and the declared height is kept.
        QTest::newRow("sans taille") << QSizeF(-1, -1) << QSizeF(595, 842);
        QTest::newRow("largeur nulle") << QSizeF(0, 400) << QSizeF(595, 400);
    }

    void taille_naturelle()
    {
        QFETCH(QSizeF, declaree);
        QFETCH(QSizeF, attendue);
        QCOMPARE(lecture_svg::taille_naturelle(declaree), attendue);
    }

    void rendu_data()
    {
        QTest::addColumn<QByteArray>("entete");
        QTest::addColumn<QSize>("attendue");
        // At 300 dpi, 100 points give 100 × 300 / 72 = 416.7, rounded to 417 pixels; the capped
        // 595 × 297.5 gives 2479 × 1240, and A4 gives 2479 × 3508.
        QTest::newRow("100 points") << QByteArray("width=\"100\" height=\"100\"") << QSize(417, 417);
        QTest::newRow("2000 × 1000") << QByteArray("width=\"2000\" height=\"1000\"") << QSize(2479, 1240);
        QTest::newRow("sans taille") << QByteArray() << QSize(2479, 3508);
    }

    void rendu()
    {
        QFETCH(QByteArray, entete);
        QFETCH(QSize, attendue);
        // A 50 × 50 blue square at the top left: its corner pixel must be blue and the opposite
        // page corner white, so the page is drawn on white.
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + entete
            + "><rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/></svg>";
        const QList<QImage> pages = images_de(aiguillage::charger(ecrire("dessin.svg", svg)));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), attendue);
        QCOMPARE(pages[0].format(), QImage::Format_RGB32);
        QCOMPARE(pages[0].pixel(pages[0].width() - 1, pages[0].height() - 1), qRgb(255, 255, 255));
        QCOMPARE(pages[0].pixel(2, 2), qRgb(0, 0, 255));
    }

    void longueurs_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<double>("points"); // -1: not a usable length
        // Each unit converts at 72 points an inch: bare numbers and px count as points, 1 pc is 12
        // pt, and 2.54 cm or 25.4 mm make an inch; 1.5e1in is 15 inches, 1080 points, with the
        // surrounding spaces ignored.
        QTest::newRow("nombre seul") << "100" << 100.0;
        QTest::newRow("px") << "100px" << 100.0;
        QTest::newRow("pt") << "72pt" << 72.0;
        QTest::newRow("pc") << "2pc" << 24.0;
        QTest::newRow("in") << "2in" << 144.0;
        QTest::newRow("cm") << "2.54cm" << 72.0;
        QTest::newRow("mm") << "193mm" << 193 * 72 / 25.4;
        QTest::newRow("exposant et blancs") << " 1.5e1in " << 1080.0;
        // Relative units, zero, negatives, empty text and non-numbers give no value, which the
        // rows mark with -1.
        QTest::newRow("pourcentage") << "100%" << -1.0;
        QTest::newRow("em") << "10em" << -1.0;
        QTest::newRow("zéro") << "0" << -1.0;
        QTest::newRow("négatif") << "-5mm" << -1.0;
        QTest::newRow("vide") << "" << -1.0;
        QTest::newRow("pas un nombre") << "large" << -1.0;
    }
    void longueurs()
    {
        QFETCH(QString, texte);
        QFETCH(double, points);
        const std::optional<double> lue = lecture_svg::longueur_en_points(texte);
        // A value must come back exactly when the expected one is positive, and then it must
        // match.
        QCOMPARE(lue.has_value(), points > 0);
        if (lue)
            QCOMPARE(*lue, points);
    }

    void taille_selon_les_unites_data()
    {
        QTest::addColumn<QByteArray>("entete");
        QTest::addColumn<QRectF>("forme"); // in the drawing's user units: covers the whole drawing
        QTest::addColumn<QSize>("attendue");
        QTest::addColumn<bool>("centree");
        // 2 in × 3 in is 144 × 216 points, whose user units are CSS pixels (96 an inch).
        QTest::newRow("pouces, sans viewBox") << QByteArray("width=\"2in\" height=\"3in\"") << QRectF(0, 0, 192, 288)
                                              << QSize(600, 900) << false;
        // 193 mm is 547.1 points, 2279.5 pixels at 300 dpi, shown as 2280; 180 mm gives 2126, and
        // the viewBox maps its 193 × 180 user units onto that box.
        QTest::newRow("millimètres, viewBox (Inkscape)")
            << QByteArray("width=\"193mm\" height=\"180mm\" viewBox=\"0 0 193 180\"") << QRectF(0, 0, 193, 180)
            << QSize(2280, 2126) << false;
        // With only a width, the height follows the viewBox proportions: 10 cm is 283.5 points, or
        // 1181 pixels, and half of it, 141.7 points, gives 591.
        QTest::newRow("largeur seule, viewBox") << QByteArray("width=\"10cm\" viewBox=\"0 0 200 100\"")
                                                << QRectF(0, 0, 200, 100) << QSize(1181, 591) << false;
        // 144 × 216 pt is the same 2 × 3 in, hence the same 600 × 900 pixels and 192 × 288 user
        // units.
        QTest::newRow("points") << QByteArray("width=\"144pt\" height=\"216pt\"") << QRectF(0, 0, 192, 288)
                                << QSize(600, 900) << false;
        // Without a unit or in px the size is taken as points, so 100 gives 417 pixels and user
        // units equal points.
        QTest::newRow("sans unité: des points") << QByteArray("width=\"100\" height=\"100\"") << QRectF(0, 0, 100, 100)
                                                << QSize(417, 417) << false;
        QTest::newRow("px: des points") << QByteArray("width=\"100px\" height=\"100px\"") << QRectF(0, 0, 100, 100)
                                        << QSize(417, 417) << false;
        // A percentage is no size: an A4 page, the drawing centred in it with its proportions.
        QTest::newRow("100 %, viewBox") << QByteArray("width=\"100%\" height=\"100%\" viewBox=\"0 0 200 100\"")
                                        << QRectF(0, 0, 200, 100) << QSize(2479, 3508) << true;
        // Without a viewBox a percentage leaves user units equal to A4 points, so a 595 × 842
        // rectangle fills the page.
        QTest::newRow("100 %, sans viewBox") << QByteArray("width=\"100%\" height=\"100%\"") << QRectF(0, 0, 595, 842)
                                             << QSize(2479, 3508) << false;
    }
    void taille_selon_les_unites()
    {
        QFETCH(QByteArray, entete);
        QFETCH(QRectF, forme);
        QFETCH(QSize, attendue);
        QFETCH(bool, centree);
        // The rectangle is as large as the drawing in user units, so the whole area the drawing
        // maps to is blue.
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + entete + "><rect x=\"0\" y=\"0\" width=\""
            + QByteArray::number(forme.width()) + "\" height=\"" + QByteArray::number(forme.height())
            + "\" fill=\"#0000ff\"/></svg>";
        const QImage image = lecture_svg::_load_svg(ecrire("unites.svg", svg));
        QCOMPARE(image.size(), attendue);
        const int w = image.width(), h = image.height();
        // The centre is checked, then points 3 pixels in from each edge: left and right must
        // always be blue, top and bottom only when the drawing fills the page. The 200 × 100
        // drawing on A4 is about 2479 × 1240 pixels, centred vertically with white above and
        // below.
        QCOMPARE(image.pixel(w / 2, h / 2), qRgb(0, 0, 255));
        // The drawing fills its page to the edges, or a centred band when it keeps its proportions.
        const QRgb bord = centree ? qRgb(255, 255, 255) : qRgb(0, 0, 255);
        QCOMPARE(image.pixel(w / 2, 3), bord);
        QCOMPARE(image.pixel(w / 2, h - 4), bord);
        QCOMPARE(image.pixel(3, h / 2), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(w - 4, h / 2), qRgb(0, 0, 255));
    }

    void references_distantes_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<bool>("distante");
        // Shares in either slash form, file URLs that name a host, and http count as remote;
        // relative and absolute paths, drive letters, host-less file URLs, data URLs and fragment
        // references do not.
        QTest::newRow("partage Windows") << "\\\\serveur\\partage\\x.png" << true;
        QTest::newRow("partage, barres obliques") << "//serveur/partage/x.png" << true;
        QTest::newRow("file avec hôte") << "file://serveur/partage/x.png" << true;
        QTest::newRow("http") << "http://exemple.org/x.png" << true;
        QTest::newRow("relatif") << "images/x.png" << false;
        QTest::newRow("absolu") << "/tmp/x.png" << false;
        QTest::newRow("lecteur Windows") << "C:/images/x.png" << false;
        QTest::newRow("file local") << "file:///tmp/x.png" << false;
        QTest::newRow("données") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ancre") << "#forme" << false;
    }

    void references_distantes()
    {
        QFETCH(QString, valeur);
        QFETCH(bool, distante);
        QCOMPARE(references::reference_distante(valeur), distante);
    }

    void comme_rsvg_convert_le_montre_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("texte en symboles (pdftocairo -svg)") << "texte";
        QTest::newRow("masque (pdftocairo -svg)") << "masque";
    }

    // SVG written by pdftocairo: glyphs as <symbol>/<use>, soft masks as
    // <mask>. The page must be librsvg's own picture of the drawing.
    void comme_rsvg_convert_le_montre()
    {
        QFETCH(QString, nom);
        // Rendered at 96 dpi here; the end of the test sets 300 back for the tests that follow.
        config::ecrire("render_dpi", 96);
        const QString pdf = dossier_.filePath(nom + ".pdf");
        if (nom == "texte") {
            // For the text row, gs writes a PDF with Helvetica text, which pdftocairo then turns
            // into glyph symbols drawn through use elements.
            QCOMPARE(QProcess::execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                              "-sOutputFile=" + pdf, "-c",
                                              "/Helvetica findfont 40 scalefont setfont 72 700 moveto "
                                              "(Bonjour Velinor) show showpage"}),
                     0);
        } else {
            // For the mask row, a red rectangle under a white-to-black gradient mask, turned into
            // PDF by rsvg-convert.
            const QString source = ecrire("source_masque.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"150\" viewBox=\"0 0 200 150\">"
                "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"white\"/>"
                "<stop offset=\"1\" stop-color=\"black\"/></linearGradient>"
                "<mask id=\"m\"><rect width=\"200\" height=\"150\" fill=\"url(#g)\"/></mask></defs>"
                "<rect width=\"200\" height=\"150\" fill=\"#c02020\" mask=\"url(#m)\"/></svg>");
            QCOMPARE(QProcess::execute("rsvg-convert", {"-f", "pdf", "-o", pdf, source}), 0);
        }
        const QString svg = dossier_.filePath(nom + ".svg");
        // pdftocairo converts the PDF back to SVG; the check below makes sure the feature under
        // test, use or mask, really appears in it.
        QCOMPARE(QProcess::execute("pdftocairo", {"-svg", pdf, svg}), 0);
        QFile f(svg);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray contenu = f.readAll();
        QVERIFY(contenu.contains(nom == "texte" ? "<use" : "<mask"));

        const QImage lue = lecture_svg::_load_svg(svg);
        const QString png = dossier_.filePath(nom + ".png");
        // rsvg-convert draws the same SVG on white at exactly the reader's size, so the two images
        // can be compared pixel for pixel.
        QCOMPARE(QProcess::execute("rsvg-convert", {"-w", QString::number(lue.width()), "-h",
                                                    QString::number(lue.height()), "-b", "white", "-o", png, svg}),
                 0);
        const QImage attendue = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(lue.size(), attendue.size());
        // Compared a quarter the size: two renderings of one drawing at
        // slightly different scales still differ along every edge.
        const QSize quart = lue.size() / 4;
        const QImage a = lue.scaled(quart, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = attendue.scaled(quart, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int ecarts = 0, encre = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // A pixel differs when its channel differences add up to more than 48; ink counts
                // reference pixels darker than gray level 230.
                ecarts += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 48;
                encre += qGray(q) < 230;
            }
        // The drawing is there, and a missing part (text, mask) would differ on most of its ink.
        QVERIFY2(encre > 100, qPrintable(QString::number(encre)));
        // Fewer than one ink pixel in five may differ: with 1000 ink pixels, at most 199
        // differences.
        QVERIFY2(ecarts * 5 < encre, qPrintable(QString("%1 sur %2").arg(ecarts).arg(encre)));
        config::ecrire("render_dpi", 300);
    }

    void dessin_sans_ses_references_distantes()
    {
        QImage rouge(10, 10, QImage::Format_RGB32);
        rouge.fill(Qt::red);
        // An absolute path, so that prefixing one more slash turns it into the "//" share form.
        const QString absolu = QFileInfo(dossier_.filePath("rouge.png")).absoluteFilePath();
        QVERIFY(rouge.save(absolu));
        // A 72 × 72 point drawing, 300 × 300 pixels at 300 dpi: blue on the left half and the
        // picture on the right half.
        const auto dessin = [](const QString &href) {
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                   " width=\"72\" height=\"72\"><rect width=\"36\" height=\"72\" fill=\"#0000ff\"/>"
                   "<image x=\"36\" y=\"0\" width=\"36\" height=\"72\" xlink:href=\""
                + href.toUtf8() + "\"/></svg>";
        };
        // A picture named by its local path is drawn.
        const QImage locale = lecture_svg::_load_svg(ecrire("locale.svg", dessin(absolu)));
        // (225, 150) lies in the right half, where the red picture lands; (75, 150) lies in the
        // blue left half.
        QCOMPARE(locale.pixel(225, 150), qRgb(255, 0, 0));
        // The same file named as a share ("//…", which this system also reads)
        // is never asked for; the rest of the drawing is.
        const QImage partage = lecture_svg::_load_svg(ecrire("partage.svg", dessin("/" + absolu)));
        // The drawing still loads at full size, with white where the picture would have been.
        QCOMPARE(partage.size(), QSize(300, 300));
        QCOMPARE(partage.pixel(225, 150), qRgb(255, 255, 255));
        QCOMPARE(partage.pixel(75, 150), qRgb(0, 0, 255));
    }

    void reference_distante_deguisee_refusee()
    {
        // Written with character references, the share's name cannot be taken out: no drawing.
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                               " width=\"72\" height=\"72\"><image width=\"9\" height=\"9\""
                               " xlink:href=\"&#47;&#47;serveur/p/x.png\"/></svg>";
        // Unlike the plain share reference above, which is simply not drawn, this one makes the
        // whole load fail with ErreurLecture.
        QVERIFY_THROWS_EXCEPTION(ErreurLecture, lecture_svg::_load_svg(ecrire("deguise.svg", svg)));
    }

    void svg_invalide_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        // Non-XML text, XML cut off inside an element, and an empty file must all give the same
        // message.
        QTest::newRow("pas du XML") << QByteArray("ceci n'est pas un dessin");
        QTest::newRow("XML tronqué") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
        QTest::newRow("vide") << QByteArray();
    }

    void svg_invalide()
    {
        QFETCH(QByteArray, contenu);
        try {
            lecture_svg::_load_svg(ecrire("abime.svg", contenu));
            QFAIL("aucune erreur");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("Fichier SVG illisible ou invalide."));
        }
    }
};

QTEST_MAIN(TstLectureSvg)
#include "tst_lecture_svg.moc"
