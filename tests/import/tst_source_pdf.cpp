// PDF pages rendered when first needed, through the real loader and Atelier.
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/reception.h"
#include "import/rendu.h"
#include "originaux/cache_originaux.h"
#include "output/fichier_velinor.h"
#include "output/impression.h"
#include "workshop/editor_view.h"
#include "workshop/historique.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"
#include "workshop/vignettes_differees.h"

#include <QEventLoop>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include "support/chargement_reel.h"

namespace {

// One page per size, each with a square of `couleur` 100 points from its top left corner.
void ecrire_pdf(const QString &chemin, const QList<QSizeF> &pages, const QColor &couleur)
{
    QPdfWriter pdf(chemin);
    pdf.setResolution(72);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(pages[0], QPageSize::Point));
    QPainter peintre(&pdf);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            pdf.setPageSize(QPageSize(pages[i], QPageSize::Point));
            pdf.newPage();
        }
        peintre.fillRect(QRectF(100, 100, 100, 100), couleur);
    }
}

// The square's centre on a page of `largeur` pixels that is `points` wide.
QPoint centre_du_carre(int largeur, double points)
{
    const double f = largeur / points;
    return QPoint(int(150 * f), int(150 * f));
}

} // namespace

class TstSourcePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    originaux::Cache &cache = originaux::Cache::instance();
    const QList<QSizeF> trois_ = {{595, 842}, {842, 595}, {420, 595}};

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dossier_.filePath("config").toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 96);
    }

    void init()
    {
        cache.vider();
        cache.remettre_compteurs();
    }

    // Loading and opening the Atelier render nothing whole; every figure is the
    // one the page rendered at load gave, and so are the pixels once asked for.
    void chargement_et_atelier_sans_rendu()
    {
        const QString pdf = chemin("trois.pdf");
        ecrire_pdf(pdf, trois_, Qt::red);
        const QList<Original> pages = charger_comme_l_accueil({pdf});
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages[i].size(), rendu::_render_size_for(trois_[i].width(), trois_[i].height(), 96));
            QVERIFY(!pages[i].decode());
            QVERIFY(!pages[i].hasAlphaChannel());
            const Origine o = pages[i].origine().value();
            QCOMPARE(std::tuple(o.chemin, o.page, o.pages, o.est_image), std::tuple(pdf, i + 1, 3, false));
            QVERIFY(!o.empreinte.isEmpty());
        }

        PrintEditorDialog atelier(pages);
        const QList<ResizablePixmapItem *> elements = atelier._items();
        QCOMPARE(elements.size(), 3);
        QList<QSize> tailles;
        for (ResizablePixmapItem *e : elements) {
            QVERIFY(e->vignette_en_attente());
            QCOMPARE(e->pixmap().size(), e->rect.size().toSize());
            tailles << e->pixmap().size();
            // The same size as a thumbnail made from the decoded page.
            ResizablePixmapItem temoin(Original(e->original.reduite(e->original.size())));
            temoin._set_display_size(PrintEditorDialog::THUMB, PrintEditorDialog::THUMB);
            QCOMPARE(temoin.rect, e->rect);
            QCOMPARE(temoin.resolution_impression(), e->resolution_impression());
        }
        cache.vider();
        cache.remettre_compteurs();

        // Shown: each element asks for its thumbnail, made at its size without a whole render.
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(elements.begin(), elements.end(),
                                              [](auto *e) { return e->vignette_en_attente(); }),
                                 10000);
        for (int i = 0; i < 3; ++i) {
            const QImage vignette = elements[i]->pixmap().toImage();
            QCOMPARE(vignette.size(), tailles[i]);
            const int page = elements[i]->original.origine()->page - 1;
            QVERIFY(couleur_proche(vignette.pixelColor(centre_du_carre(vignette.width(), trois_[page].width())), Qt::red));
        }
        QCOMPARE(cache.decodages(), 0);

        // The whole page, when asked, is the engine's render flattened on white.
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        for (int i = 0; i < 3; ++i) {
            const QImage page = pages[i].image();
            QCOMPARE(page.format(), QImage::Format_RGB32);
            QCOMPARE(page, rendu::aplatir_sur_blanc(document.render(i, pages[i].size())));
        }
        QCOMPARE(cache.decodages(), 3);
    }

    // A page hidden under another asks for its thumbnail only once it shows:
    // in a long document, the pages in sight come first.
    void vignette_demandee_quand_la_page_se_montre()
    {
        const QString pdf = chemin("cachee.pdf");
        ecrire_pdf(pdf, {{595, 842}, {595, 842}}, Qt::red);
        PrintEditorDialog atelier(charger_comme_l_accueil({pdf}));
        const QList<ResizablePixmapItem *> elements = atelier._items(); // topmost first
        QCOMPARE(elements.size(), 2);
        ResizablePixmapItem *dessus = elements[0];
        ResizablePixmapItem *dessous = elements[1];
        dessous->setPos(dessus->pos());
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        QTRY_VERIFY_WITH_TIMEOUT(!dessus->vignette_en_attente(), 10000);
        atelier.view->viewport()->repaint();
        QTest::qWait(100);
        QVERIFY(dessous->vignette_en_attente());
        QCOMPARE(VignettesDifferees::instance().en_cours(), 0);

        dessus->moveBy(dessus->rect.width() + 50, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dessous->vignette_en_attente(), 10000);
        const QImage vignette = dessous->pixmap().toImage();
        QVERIFY(couleur_proche(vignette.pixelColor(centre_du_carre(vignette.width(), 595)), Qt::red));
    }

    // The document's bytes are kept: a page decoded later is the page as loaded.
    void page_telle_que_chargee_data()
    {
        QTest::addColumn<bool>("supprime");
        QTest::newRow("fichier remplacé") << false;
        QTest::newRow("fichier supprimé") << true;
    }

    void page_telle_que_chargee()
    {
        QFETCH(bool, supprime);
        const QString pdf = chemin("change.pdf");
        ecrire_pdf(pdf, {{595, 842}, {595, 842}}, Qt::red);
        const QList<Original> pages = charger_comme_l_accueil({pdf});
        QCOMPARE(pages.size(), 2);
        if (supprime)
            QVERIFY(QFile::remove(pdf));
        else
            ecrire_pdf(pdf, {{842, 595}}, Qt::blue);
        for (const Original &page : pages) {
            const QImage image = page.image();
            QCOMPARE(image.size(), QSize(793, 1123));
            QVERIFY(couleur_proche(image.pixelColor(centre_du_carre(793, 595)), Qt::red));
        }
    }

    // Before any thumbnail arrives: the history keeps no paper, a save writes
    // the true thumbnail, printing draws the page.
    void sauvegarde_impression_et_historique_avant_la_vignette()
    {
        const QString pdf = chemin("deux.pdf");
        ecrire_pdf(pdf, {{595, 842}, {595, 842}}, Qt::red);
        PrintEditorDialog atelier(charger_comme_l_accueil({pdf}));
        const QList<ResizablePixmapItem *> elements = atelier._items();
        QCOMPARE(elements.size(), 2);
        for (const ResizablePixmapItem *e : elements)
            QVERIFY(e->vignette_en_attente());

        const PhotoAtelier photo = atelier.photo_etat();
        for (const ElementPhoto &e : photo.elements)
            QVERIFY(e.vignette.isNull());
        atelier.restaurer_etat(photo);
        for (const ResizablePixmapItem *e : atelier._items())
            QVERIFY(e->vignette_en_attente());

        const QString layout = chemin("deux.velinor");
        QVERIFY(atelier.enregistrer_sous(layout));
        // Each page's thumbnail was made while saving: the layout reopens showing the pages.
        const fichier_velinor::MiseEnPage relue = fichier_velinor::lire(layout);
        QCOMPARE(relue.elements.size(), 2);
        for (const fichier_velinor::ElementLu &e : relue.elements) {
            QCOMPARE(e.vignette.size(), QSize(e.w, e.h));
            QVERIFY(couleur_proche(e.vignette.pixelColor(centre_du_carre(e.vignette.width(), 595)), Qt::red));
        }

        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(chemin("imprime.pdf"));
        const QRectF feuille = atelier.papers[0]->scene_page_rect();
        QVERIFY(impression::rendre(imprimante, *atelier.scene, {feuille}));
        QPdfDocument imprime;
        QCOMPARE(imprime.load(chemin("imprime.pdf")), QPdfDocument::Error::None);
        const QImage rendu = imprime.render(0, QSize(300, 424));
        int rouges = 0;
        for (int y = 0; y < rendu.height(); ++y)
            for (int x = 0; x < rendu.width(); ++x)
                rouges += couleur_proche(rendu.pixelColor(x, y), Qt::red);
        QVERIFY2(rouges > 100, qPrintable(QString::number(rouges)));
        for (const ResizablePixmapItem *e : atelier._items())
            QVERIFY(e->vignette_en_attente()); // printing asked for no thumbnail
    }
};

QTEST_MAIN(TstSourcePdf)
#include "tst_source_pdf.moc"
