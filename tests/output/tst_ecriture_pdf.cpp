#include "import/orientation.h"
#include "import/origines.h"
#include "output/ecriture_pdf.h"
#include "output/entete_jpeg.h"
#include "output/exportation.h"
#include "output/fichier_velinor.h"
#include "output/impression.h"
#include "output/pages_pdf.h"
#include "workshop/paper_item.h"
#include "workshop/resizable_pixmap_item.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString outil(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("ÉCHEC %1 %2").arg(programme, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of `pdfimages -list` after its two header lines, split into columns.
QList<QStringList> images_du_pdf(const QString &pdf)
{
    QList<QStringList> lignes;
    const QStringList texte = outil("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < texte.size(); ++i)
        lignes << texte[i].split(' ', Qt::SkipEmptyParts);
    return lignes;
}

QImage rendu(const QString &pdf, int page = 1, int dpi = 72)
{
    const QString base = pdf + QStringLiteral(".rendu%1").arg(page);
    outil("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                       "-singlefile", "-png", pdf, base});
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

bool proche(QColor a, QColor b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// An EXIF segment holding only the orientation, in Motorola order, of the given
// TIFF type (3 SHORT, 4 LONG, 9 SLONG, 1 BYTE…), put right after the start marker.
QByteArray avec_orientation(const QByteArray &jpeg, int orientation, int type = 3)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                // one entry
    tiff += QByteArray("\x01\x12", 2) + char(0) + char(type) + QByteArray("\0\0\0\x01", 4); // count 1
    const int octets = type == 1 || type == 6 ? 1 : type == 3 || type == 8 ? 2 : 4;
    QByteArray valeur(4, 0);
    valeur[octets - 1] = char(orientation);
    tiff += valeur;
    tiff += QByteArray(4, 0);                                       // no next directory
    const QByteArray charge = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const int longueur = int(charge.size()) + 2;
    segment += char(longueur >> 8), segment += char(longueur & 0xff);
    return jpeg.left(2) + segment + charge + jpeg.mid(2);
}

} // namespace

class TstEcriturePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    // A picture of `taille`, its left half `gauche` and right half `droite`.
    QImage deux_moities(QSize taille, QColor gauche, QColor droite)
    {
        QImage i(taille, QImage::Format_RGB32);
        i.fill(droite);
        QPainter(&i).fillRect(0, 0, taille.width() / 2, taille.height(), gauche);
        return i;
    }

    QString jpeg(const QString &nom, const QImage &image, int orientation = 1, int type = 3)
    {
        QByteArray octets;
        QBuffer b(&octets);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "JPEG", 92);
        QFile f(chemin(nom));
        f.open(QIODevice::WriteOnly);
        f.write(orientation == 1 ? octets : avec_orientation(octets, orientation, type));
        return f.fileName();
    }

    // An element as the load pipeline leaves it: the decoded image, its provenance stamped.
    ecriture_pdf::Element element(const QString &fichier, QRectF place, int page = 1, int pages = 1)
    {
        QImage image;
        if (fichier.endsWith(".pdf")) {
            image = QImage(200, 283, QImage::Format_RGB32);
            image.fill(Qt::white);
        } else {
            QImageReader lecteur(fichier);
            lecteur.setAutoTransform(true);
            image = lecteur.read();
        }
        const QPixmap pixmap = QPixmap::fromImage(image);
        Origine o = origines::avec_empreinte(Origine{fichier, page, pages, origines::est_image(fichier)});
        return {place, pixmap, pixmap.size(), o, false};
    }

    QString ecrire(const QString &nom, const QList<ecriture_pdf::Page> &pages, ecriture_pdf::Bilan *bilan = nullptr)
    {
        QString erreur;
        const QString sortie = chemin(nom);
        if (!ecriture_pdf::ecrire(sortie, pages, &erreur, bilan))
            qWarning() << erreur;
        return sortie;
    }

    void verifier_qpdf(const QString &pdf)
    {
        QVERIFY2(outil("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"), qPrintable(pdf));
    }

    QString document_texte()
    {
        const QString pdf = chemin("texte.pdf");
        outil("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, "-c",
                     "/Helvetica findfont 30 scalefont setfont 72 740 moveto (Bonjour vecteurs) show "
                     "72 100 moveto (Tout en bas) show showpage "
                     "72 740 moveto (Seconde page) show showpage"});
        return pdf;
    }

private slots:
    void entetes_jpeg_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("affichee");
        QTest::newRow("1") << 1 << 3 << QSize(60, 40);
        QTest::newRow("3") << 3 << 3 << QSize(60, 40);
        QTest::newRow("6") << 6 << 3 << QSize(40, 60);
        QTest::newRow("8") << 8 << 3 << QSize(40, 60);
        // Other integer types some writers use: read as the loader reads them.
        QTest::newRow("6 en LONG") << 6 << 4 << QSize(40, 60);
        QTest::newRow("8 en SLONG") << 8 << 9 << QSize(40, 60);
        QTest::newRow("6 en BYTE") << 6 << 1 << QSize(40, 60);
    }
    void entetes_jpeg()
    {
        QFETCH(int, orientation);
        QFETCH(int, type);
        QFETCH(QSize, affichee);
        const QString chemin = jpeg("o.jpg", deux_moities({60, 40}, Qt::red, Qt::blue), orientation, type);
        const auto e = entete_jpeg::lire(chemin);
        QVERIFY(e);
        QCOMPARE(e->orientation, orientation);
        // The PDF writer turns the page as the loader turned the image.
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(std::max(orientation::orientation_exif(f.read(orientation::TAILLE_ENTETE)), 1), orientation);
        QCOMPARE(e->composantes, 3);
        QCOMPARE(e->taille_affichee(), affichee);
        QVERIFY(!entete_jpeg::lire_octets(QByteArray("\xff\xd8\xff\xda\0\x02", 6)));
        QVERIFY(!entete_jpeg::lire_octets(QByteArray("PNG")));
    }

    // The photo's own bytes: listed at its pixel size as jpeg, extracted byte for byte;
    // elements of one original share one image object.
    void jpeg_intact_et_partage()
    {
        const QString photo = jpeg("photo.jpg", deux_moities({300, 200}, Qt::red, Qt::blue));
        const ecriture_pdf::Element e = element(photo, {0, 0, 150, 100});
        ecriture_pdf::Page page{{595, 842}, {}};
        for (int k = 0; k < 4; ++k) {
            ecriture_pdf::Element copie = e;
            copie.place.moveTo(10 + (k % 2) * 200, 10 + (k / 2) * 200);
            page.elements << copie;
        }
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("grille.pdf", {page}, &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.jpeg_intacts, 4);
        const auto lignes = images_du_pdf(pdf);
        QCOMPARE(lignes.size(), 4);
        for (const QStringList &l : lignes) {
            QCOMPARE(l[3] + "x" + l[4], QString("300x200"));
            QCOMPARE(l[8], QString("jpeg"));
            QCOMPARE(l[10], lignes[0][10]);  // one object
        }
        outil("pdfimages", {"-j", "-f", "1", "-l", "1", pdf, chemin("extrait")});
        QFile a(photo), b(chemin("extrait-000.jpg"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
    }

    void exif_6_debout()
    {
        // Stored lying down: red on the left, blue on the right; orientation 6 turns it
        // a quarter clockwise, so red comes on top.
        const QString photo = jpeg("six.jpg", deux_moities({120, 80}, Qt::red, Qt::blue), 6);
        const ecriture_pdf::Element e = element(photo, {0, 0, 80, 120});
        QCOMPARE(e.pixels, QSize(80, 120));
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("six.pdf", {{{80, 120}, {e}}}, &bilan);
        QCOMPARE(bilan.jpeg_intacts, 1);
        const QImage r = rendu(pdf);
        QCOMPARE(r.size(), QSize(80, 120));
        QVERIFY(proche(r.pixelColor(40, 20), Qt::red));
        QVERIFY(proche(r.pixelColor(40, 100), Qt::blue));
    }

    void cmyk_garde_ses_couleurs()
    {
        const QString source = chemin("rvb.png");
        deux_moities({64, 64}, QColor(200, 60, 30), QColor(40, 120, 200)).save(source);
        const QString photo = chemin("cmjn.jpg");
        outil("convert", {source, "-colorspace", "CMYK", "-quality", "95", photo});
        const auto entete = entete_jpeg::lire(photo);
        QVERIFY(entete && entete->composantes == 4);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("cmjn.pdf", {{{64, 64}, {element(photo, {0, 0, 64, 64})}}}, &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.jpeg_intacts, 1);
        QCOMPARE(images_du_pdf(pdf).value(0).value(5), QString("cmyk"));
        // Renderers turn device CMYK into RGB each their own way: the colours must be those
        // img2pdf's page of the same JPEG gives, and not inverted.
        const QString reference = chemin("cmjn_img2pdf.pdf");
        outil("img2pdf", {photo, "-o", reference});
        const QImage r = rendu(pdf), attendu = rendu(reference);
        auto a = [](const QImage &i, double x) { return i.pixelColor(int(x * i.width()), i.height() / 2); };
        QVERIFY(proche(a(r, 0.25), a(attendu, 0.25), 3));
        QVERIFY(proche(a(r, 0.75), a(attendu, 0.75), 3));
        QVERIFY(r.pixelColor(16, 32).red() > 150 && r.pixelColor(16, 32).blue() < 90);
        QVERIFY(r.pixelColor(48, 32).blue() > 140 && r.pixelColor(48, 32).red() < 90);
    }

    void page_pdf_vectorielle()
    {
        const QString doc = document_texte();
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("vecteurs.pdf", {{{595, 842}, {element(doc, {100, 100, 297.5, 421}, 1, 2)}}},
                                   &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.pages_pdf, 1);
        QVERIFY(images_du_pdf(pdf).isEmpty());
        QVERIFY(outil("pdftotext", {pdf, "-"}).contains("Bonjour vecteurs"));
    }

    // A received print cut to its content: the element shows only the part kept.
    void page_pdf_recadree()
    {
        const QString doc = document_texte();
        ecriture_pdf::Element e = element(doc, {0, 0, 595, 421}, 1, 2);
        e.origine->recadrage = QRectF(0, 0.5, 1, 0.5);  // the lower half: "Tout en bas"
        const QString pdf = ecrire("recadree.pdf", {{{595, 842}, {e}}});
        verifier_qpdf(pdf);
        const QImage r = rendu(pdf);
        // "Tout en bas" stood 100 pt above the bottom of the page: now 100 pt above the element's bottom.
        auto encre = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 60; x < 300; ++x)
                    if (qGray(r.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        QVERIFY(encre(421 - 100 - 25, 421 - 100 + 5));
        QVERIFY(!encre(0, 250));      // the top half of the page is clipped away
        QVERIFY(!encre(430, 842));
    }

    void source_changee_se_rabat_sur_l_image()
    {
        const QString photo = jpeg("change.jpg", deux_moities({100, 100}, Qt::red, Qt::blue));
        const ecriture_pdf::Element e = element(photo, {0, 0, 100, 100});
        jpeg("change.jpg", deux_moities({100, 100}, Qt::green, Qt::green));
        QFile(photo).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("change.pdf", {{{100, 100}, {e}}}, &bilan);
        QCOMPARE(bilan.jpeg_intacts, 0);
        QCOMPARE(bilan.images, 1);
        const QImage r = rendu(pdf);
        QVERIFY(proche(r.pixelColor(20, 50), Qt::red));
        QVERIFY(proche(r.pixelColor(80, 50), Qt::blue));
    }

    // Sheets in print order at their own sizes; an element half off its sheet is cut at the edge.
    void feuilles_de_tailles_diverses_et_debord()
    {
        QGraphicsScene scene;
        auto *a4 = new PaperItem(595, 842, 0);
        auto *a5 = new PaperItem(595, 420, 1);
        a5->setPos(651, 0);
        scene.addItem(a4);
        scene.addItem(a5);
        const QString png = chemin("vert.png");
        QImage vert(100, 100, QImage::Format_RGB32);
        vert.fill(Qt::green);
        vert.save(png);
        const QPixmap image = QPixmap::fromImage(vert);
        origines::noter(image, origines::avec_empreinte(Origine{png, 1, 1, true}));
        auto *deborde = new ResizablePixmapItem(image);
        deborde->poser_taille_exacte(200, 200);
        scene.addItem(deborde);
        deborde->setPos(-100, 100);  // half off the A4 sheet
        const QString pdf = ecrire("tailles.pdf",
                                   pages_pdf::depuis_la_scene(scene, {a4->scene_page_rect(), a5->scene_page_rect()}));
        verifier_qpdf(pdf);
        const QString infos = outil("pdfinfo", {"-f", "1", "-l", "2", pdf});
        QVERIFY(infos.contains(QRegularExpression("Page +1 size: +595 x 842")));
        QVERIFY(infos.contains(QRegularExpression("Page +2 size: +595 x 420")));
        const QImage r = rendu(pdf);
        QVERIFY(proche(r.pixelColor(50, 200), Qt::green));
        QVERIFY(proche(r.pixelColor(150, 200), Qt::white));
        QCOMPARE(images_du_pdf(pdf).value(0).value(8), QString("image"));  // a PNG stays lossless
    }

    // What the printer route draws for a one-size layout, within a small tolerance.
    void comme_la_route_imprimante()
    {
        QGraphicsScene scene;
        QList<QRectF> feuilles;
        for (int i = 0; i < 2; ++i) {
            auto *f = new PaperItem(595, 842, i);
            f->setPos(i * 651, 0);
            f->setPen(Qt::NoPen);
            scene.addItem(f);
            feuilles << f->scene_page_rect();
        }
        const QString photo = jpeg("route.jpg", deux_moities({400, 300}, QColor(220, 40, 40), QColor(30, 90, 200)));
        const ecriture_pdf::Element e = element(photo, {});
        auto *p = new ResizablePixmapItem(e.original);
        p->origine = e.origine;
        p->poser_taille_exacte(400, 300);
        scene.addItem(p);
        p->setPos(100, 200);
        auto *q = new ResizablePixmapItem(QPixmap::fromImage(deux_moities({50, 80}, Qt::yellow, Qt::black)));
        q->poser_taille_exacte(250, 400);
        scene.addItem(q);
        q->setPos(651 + 150, 300);
        const QString nous = ecrire("nous.pdf", pages_pdf::depuis_la_scene(scene, feuilles));
        const QString eux = chemin("imprimante.pdf");
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(eux);
        imprimante.setFullPage(true);
        imprimante.setPageLayout(impression::mise_en_page({595, 842}));
        QVERIFY(impression::rendre(imprimante, scene, feuilles));
        for (int page = 1; page <= 2; ++page) {
            const QImage a = rendu(nous, page), b = rendu(eux, page);
            QCOMPARE(a.size(), b.size());
            qint64 ecart = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor u = a.pixelColor(x, y), v = b.pixelColor(x, y);
                    ecart += std::abs(u.red() - v.red()) + std::abs(u.green() - v.green())
                        + std::abs(u.blue() - v.blue());
                }
            QVERIFY2(double(ecart) / (a.width() * a.height() * 3) < 2.0, qPrintable(QString::number(page)));
        }
    }

    // A saved layout prints as saved: its sheets and places, unchanged photos passing through.
    void mise_en_page_enregistree()
    {
        const QString photo = jpeg("velinor.jpg", deux_moities({300, 200}, Qt::red, Qt::blue));
        QImageReader lecteur(photo);
        const QImage original = lecteur.read();
        fichier_velinor::ElementAEcrire e;
        e.x = 100;
        e.y = 50;
        e.original = original;
        e.vignette = original.scaled(150, 100);
        e.origine = Origine{photo, 1, 1, true};
        fichier_velinor::ElementAEcrire autre = e;
        autre.x = 651 + 20;
        autre.origine.reset();
        const QString layout = chemin("mise.velinor");
        QVERIFY(fichier_velinor::enregistrer(layout, {{0, 0, 595, 842}, {651, 0, 595, 420}}, {e, autre}));
        const QString pdf = chemin("mise.pdf");
        QString erreur;
        QVERIFY2(exportation::imprimer_mise_en_page(layout, pdf, &erreur), qPrintable(erreur));
        verifier_qpdf(pdf);
        const QString infos = outil("pdfinfo", {"-f", "1", "-l", "2", pdf});
        QVERIFY(infos.contains(QRegularExpression("Page +2 size: +595 x 420")));
        const auto lignes = images_du_pdf(pdf);
        QCOMPARE(lignes.size(), 2);
        QCOMPARE(lignes[0][8], QString("jpeg"));
        outil("pdfimages", {"-j", "-f", "1", "-l", "1", pdf, chemin("mise")});
        QFile a(photo), b(chemin("mise-000.jpg"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
        const QImage r = rendu(pdf, 1);
        QVERIFY(proche(r.pixelColor(130, 100), Qt::red));
        QVERIFY(proche(r.pixelColor(220, 100), Qt::blue));
        // A photo replaced since: its saved image is printed instead.
        jpeg("velinor.jpg", deux_moities({300, 200}, Qt::green, Qt::green));
        QVERIFY(exportation::imprimer_mise_en_page(layout, pdf, &erreur));
        QVERIFY(proche(rendu(pdf, 1).pixelColor(130, 100), Qt::red));
    }

    void fichier_inaccessible()
    {
        QString erreur;
        QVERIFY(!ecriture_pdf::ecrire(chemin("absent/dossier/x.pdf"), {{{100, 100}, {}}}, &erreur));
        QVERIFY(!erreur.isEmpty());
    }
};

QTEST_MAIN(TstEcriturePdf)
#include "tst_ecriture_pdf.moc"
