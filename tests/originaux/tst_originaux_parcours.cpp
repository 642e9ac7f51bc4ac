// Originals through the program's real paths: loading, the Atelier, saving,
// reopening, printing and the information window.
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/imagerie.h"
#include "import/reception.h"
#include "originaux/cache_originaux.h"
#include "output/ecriture_pdf.h"
#include "output/fichier_velinor.h"
#include "output/impression.h"
#include "output/ouverture_velinor.h"
#include "output/pages_pdf.h"
#include "workshop/infos_dialog.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QEventLoop>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "support/chargement_reel.h"

namespace {

// Writes a solid-colour JPEG at quality 90 into the temporary directory and returns its path; the
// default size is 1200×900.
QString photo(const QTemporaryDir &dossier, const QString &nom, const QColor &couleur, QSize taille = {1200, 900})
{
    QImage image(taille, QImage::Format_RGB32);
    image.fill(couleur);
    const QString chemin = dossier.filePath(nom);
    QImageWriter redacteur(chemin, "jpeg");
    redacteur.setQuality(90);
    redacteur.write(image);
    return chemin;
}

} // namespace

class TstOriginauxParcours : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    // The same singleton as the code under test; `init` sets its budget, empties it and resets its
    // counters before each test.
    originaux::Cache &cache = originaux::Cache::instance();

private slots:
    void init()
    {
        // 256 MiB is far more than the few 1200×900 pictures in most tests need, so nothing is
        // evicted unless a test lowers it.
        cache.fixer_budget(qint64(256) << 20);
        cache.vider();
        cache.remettre_compteurs();
    }

    // The loader keeps the bytes it read (or, for a library's picture, its
    // pixels encoded): the file changed afterwards changes nothing.
    void photo_changee_apres_chargement_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("JPEG, its bytes") << "vacances.jpg";
        QTest::newRow("PNG read by Qt, its bytes") << "vacances.png";
        QTest::newRow("TIFF read by the image library, encoded") << "vacances.tif";
    }
    void photo_changee_apres_chargement()
    {
        QFETCH(QString, nom);
        // Writes the picture under `nom`. A TIFF is first saved by Qt as PNG and then converted by
        // ImageMagick. It is called twice on the same path: red, then blue.
        const auto ecrire = [&](const QColor &couleur) {
            if (nom.endsWith(".jpg"))
                return photo(dossier_, nom, couleur);
            QImage image(1200, 900, QImage::Format_RGB32);
            image.fill(couleur);
            const QString chemin = dossier_.filePath(nom);
            if (nom.endsWith(".png")) {
                image.save(chemin, "PNG");
            } else {
                image.save(chemin + ".png", "PNG");
                QProcess::execute("convert", {chemin + ".png", chemin});
            }
            return chemin;
        };
        const QString chemin = ecrire(Qt::red);
        QVERIFY(QFileInfo(chemin).size() > 0);
        // Loads the file the way the home screen does.
        const QList<Original> originaux = charger_comme_l_accueil({chemin});
        QCOMPARE(originaux.size(), 1);
        QCOMPARE(originaux[0].size(), QSize(1200, 900));
        QVERIFY(originaux[0].octets_source() > 0); // kept encoded, not decoded whole
        QVERIFY(!originaux[0].decode());
        PrintEditorDialog atelier(originaux);
        // Opening the Atelier shows the photo without decoding it whole.
        QCOMPARE(cache.decodages(), 0);
        // Overwrites the file in blue after loading; every later check still expects red, proving
        // the file is never read again.
        ecrire(Qt::blue);

        const QString layout = dossier_.filePath("vacances.velinor");
        // Saving and reading back must give the red that was loaded, not the file's new content.
        QVERIFY(atelier.enregistrer_sous(layout));
        const fichier_velinor::MiseEnPage relue = fichier_velinor::lire(layout);
        QCOMPARE(relue.elements.size(), 1);
        QCOMPARE(relue.elements[0].original.size(), QSize(1200, 900));
        QVERIFY(couleur_proche(relue.elements[0].original.image().pixelColor(600, 450), Qt::red));

        const QString pdf = dossier_.filePath("vacances.pdf");
        QString erreur;
        ecriture_pdf::Bilan bilan;
        const QList<QRectF> feuilles = {atelier.papers[0]->scene_page_rect()};
        // Builds the PDF pages from the scene, clipped to the first sheet; on failure the error
        // text is shown.
        QVERIFY2(ecriture_pdf::ecrire(pdf, pages_pdf::depuis_la_scene(*atelier.scene, feuilles), &erreur, &bilan),
                 qPrintable(erreur));
        // A JPEG passes on the bytes loaded, never its changed file; the others go as their pixels.
        const bool jpeg = nom.endsWith(".jpg");
        // The bilan counts how each picture went into the PDF. The JPEG goes as its untouched
        // bytes; PNG and TIFF go as pixels.
        QCOMPARE(bilan.jpeg_intacts, jpeg ? 1 : 0);
        QCOMPARE(bilan.images, jpeg ? 0 : 1);
        QPdfDocument document;
        document.load(pdf);
        const QImage rendu = document.render(0, QSize(595, 842));
        // The item's rectangle in scene coordinates, made relative to the sheet's top-left, gives
        // the point to sample in the rendered page.
        const QRectF place = atelier._items()[0]->mapRectToScene(atelier._items()[0]->rect)
                                 .translated(-feuilles[0].topLeft());
        QVERIFY(couleur_proche(rendu.pixelColor(place.center().toPoint()), Qt::red));
    }

    // What the loader keeps gives the pixels the load made, in their format:
    // the Qt route's flattened picture, the library's; the large ones are not
    // decoded until asked, the small ones stay pixels.
    void pixels_gardes_comme_lus_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("gardee");
        QTest::newRow("PNG with alpha") << "alpha.png" << "qt" << true;
        QTest::newRow("PNG 16 bits") << "seize.png" << "qt" << true;
        QTest::newRow("PNG grey") << "gris.png" << "qt" << true;
        QTest::newRow("small PNG") << "petite.png" << "qt" << false;
        QTest::newRow("PNG 16 bits with a transparent colour") << "trns.png" << "bibliotheque" << true;
        QTest::newRow("WebP") << "image.webp" << "bibliotheque" << true;
        QTest::newRow("GIF") << "image.gif" << "bibliotheque" << true;
        QTest::newRow("small BMP") << "petite.bmp" << "bibliotheque" << false;
        QTest::newRow("PCX under a name no reader knows") << "image.bin" << "bibliotheque" << true;
    }
    void pixels_gardes_comme_lus()
    {
        QFETCH(QString, nom);
        QFETCH(QString, route);
        QFETCH(bool, gardee);
        // Small pictures are 300×200, which fits the 400-pixel preview limit, so they stay as
        // pixels; the others are 900×640.
        const QSize taille = nom.startsWith("petite") ? QSize(300, 200) : QSize(900, 640);
        QImage image(taille, QImage::Format_ARGB32);
        for (int y = 0; y < taille.height(); ++y)
            for (int x = 0; x < taille.width(); ++x)
                image.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256, nom.startsWith("alpha") ? (x + y) % 256 : 255));
        const QString chemin = dossier_.filePath(nom);
        if (nom == "seize.png") {
            QVERIFY(image.convertToFormat(QImage::Format_RGBA64).save(chemin));
        } else if (nom == "gris.png") {
            QVERIFY(image.convertToFormat(QImage::Format_Grayscale8).save(chemin));
        } else if (nom.endsWith(".png")) {
            QVERIFY(image.save(chemin));
        } else {
            QVERIFY(image.save(chemin + ".png"));
            QStringList arguments = {chemin + ".png"};
            if (nom == "trns.png")
                arguments << "-transparent" << "rgb(0,0,0)" << "-depth" << "16" << "PNG48:" + chemin;
            else if (nom.endsWith(".bin"))
                arguments << "PCX:" + chemin;
            else
                arguments << chemin;
            QCOMPARE(QProcess::execute("convert", arguments), 0);
        }
        // Clears what earlier tests left, so the decode count below covers only this load.
        cache.vider();
        cache.remettre_compteurs();
        const Resultat r = aiguillage::charger(chemin);
        QCOMPARE(r.size(), 1);
        const Original &original = r[0];
        // Only the small pictures come back already decoded; the large ones keep their source
        // bytes.
        QCOMPARE(original.decode(), !gardee);
        QCOMPARE(cache.decodages(), 0);
        QCOMPARE(original.octets_source() > 0, gardee);
        // The expected picture comes from the same route the loader takes: Qt's read flattened on
        // white, or the image library's load.
        const QImage attendue = route == "qt" ? aiguillage::_composite_on_white(aiguillage::lire_par_qt(chemin))
                                              : imagerie::_load_via_imagerie(chemin);
        QCOMPARE(original.size(), attendue.size());
        QCOMPARE(original.hasAlphaChannel(), attendue.hasAlphaChannel());
        if (gardee)
            QCOMPARE(original.apercu().size(), attendue.size().scaled(400, 400, Qt::KeepAspectRatio));
        const QImage entiere = original.image();
        // A kept-encoded picture costs exactly one decode when asked for whole; a small one costs
        // none.
        QCOMPARE(cache.decodages(), gardee ? 1 : 0);
        QCOMPARE(entiere.format(), attendue.format());
        // The decoded picture must match the loader's own result in format and in every pixel.
        QCOMPARE(entiere, attendue);
    }

    // A grid of copies shares its originals through saving and reopening.
    void mise_en_page_partagee_decodee_une_fois_par_original()
    {
        QStringList chemins;
        const QList<QColor> couleurs = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
        for (int i = 0; i < couleurs.size(); ++i)
            chemins << photo(dossier_, QString("grille%1.jpg").arg(i), couleurs[i], {800, 600});
        const QList<Original> cinq = charger_comme_l_accueil(chemins);
        QCOMPARE(cinq.size(), 5);
        QList<Original> cinquante;
        for (int i = 0; i < 50; ++i)
            cinquante << cinq[i % 5];
        const QString layout = dossier_.filePath("grille.velinor");
        {
            PrintEditorDialog atelier(cinquante);
            QCOMPARE(atelier._items().size(), 50);
            // Counters and occupation are taken after the Atelier is built, so only the save is
            // measured.
            cache.remettre_compteurs();
            const qint64 avant = cache.occupation();
            QVERIFY(atelier.enregistrer_sous(layout));
            // Each original decoded for the save alone: nothing of it stays in the cache.
            QCOMPARE(cache.decodages(), 0);
            QCOMPARE(cache.occupation(), avant);
        }
        // Reopens the saved layout with no parent window.
        const auto rouvert = fichier_velinor::ouvrir(layout, nullptr);
        QVERIFY(rouvert);
        const QList<ResizablePixmapItem *> elements = rouvert->_items();
        QCOMPARE(elements.size(), 50);
        QSet<qint64> distincts;
        QSet<qint64> pixels;
        for (const ResizablePixmapItem *e : elements) {
            // Five distinct keys show the originals are shared again after reopening. Five
            // distinct pixel cache keys show the fifty items share five buffers.
            distincts << e->original.cle();
            pixels << e->original.image().cacheKey();
            QCOMPARE(e->original.size(), QSize(800, 600));
        }
        QCOMPARE(distincts.size(), 5);
        QCOMPARE(pixels.size(), 5);
    }

    // Sheet after sheet, each original is decoded while its sheet prints and
    // let go: the cache never holds more than its budget and the one in use.
    void impression_de_quarante_feuilles_dans_le_budget()
    {
        QStringList chemins;
        for (int i = 0; i < 40; ++i)
            chemins << photo(dossier_, QString("feuille%1.jpg").arg(i), QColor::fromHsv(i * 9, 200, 220));
        const QList<Original> originaux = charger_comme_l_accueil(chemins);
        QCOMPARE(originaux.size(), 40);
        // One 1200×900 picture at 4 bytes per pixel, that is 4,320,000 bytes; the budget is three
        // of them.
        const qint64 une = qint64(1200) * 900 * 4;
        cache.fixer_budget(3 * une);
        PrintEditorDialog atelier(originaux);
        // Adds 39 sheets to the first. Each photo is then given a fixed size and placed on its own
        // sheet.
        atelier.ajouter_feuilles(39);
        QList<QRectF> feuilles;
        const QList<ResizablePixmapItem *> elements = atelier._items();
        for (int i = 0; i < 40; ++i) {
            const QRectF page = atelier.papers[i]->scene_page_rect();
            feuilles << page;
            elements[i]->poser_taille_exacte(500, 375);
            elements[i]->setPos(page.topLeft() + QPointF(40, 40));
        }
        cache.remettre_compteurs();
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(dossier_.filePath("quarante.pdf"));
        QVERIFY(impression::rendre(imprimante, *atelier.scene, feuilles));
        // Forty decodes: each original is decoded exactly once, even though only three fit in the
        // budget.
        QCOMPARE(cache.decodages(), 40);
        // The peak may pass the budget only by the one picture being printed.
        QVERIFY2(cache.pic() <= 3 * une + une, qPrintable(QString::number(cache.pic())));
        QVERIFY(cache.occupation() <= 3 * une);
    }

    // A photo kept as its bytes gives the same figures as one decoded whole.
    void fiche_et_resolution_inchangees()
    {
        const QString chemin = photo(dossier_, "fiche.jpg", Qt::darkCyan, {3000, 2000});
        const Original encode = charger_comme_l_accueil({chemin}).value(0);
        QVERIFY(encode.octets_source() > 0);
        // The same photo decoded whole into fixed pixels, with the same origin, to compare against
        // the encoded one.
        const Original decode(encode.image(), encode.origine());
        // Clears the decode done just above, so the count at the end covers only the display.
        cache.vider();
        cache.remettre_compteurs();
        ResizablePixmapItem a(encode), b(decode);
        for (ResizablePixmapItem *e : {&a, &b})
            e->_set_display_size(PrintEditorDialog::THUMB, PrintEditorDialog::THUMB);
        QCOMPARE(a.rect, b.rect);
        QCOMPARE(a.resolution_impression(), b.resolution_impression());
        // Builds the information window's figures from the origin, the full size and the print
        // resolution.
        const infos::Fiche fa = infos::fiche(a.origine, a.original.size(), a.resolution_impression());
        const infos::Fiche fb = infos::fiche(b.origine, b.original.size(), b.resolution_impression());
        QCOMPARE(fa.taille_image, QString("3000 × 2000 pixels"));
        QCOMPARE(fa.taille_image, fb.taille_image);
        QCOMPARE(fa.format, fb.format);
        QCOMPARE(fa.nom, QString("fiche.jpg"));
        // Showing the element decoded nothing whole.
        QCOMPARE(cache.decodages(), 0);
    }
};

// A full application is needed for the Atelier dialog, its scene and the PDF rendering.
QTEST_MAIN(TstOriginauxParcours)
#include "tst_originaux_parcours.moc"
