/*
 * Exercises the PDF writer end to end: JPEGs with hand-built Exif blocks, hand-written PDFs,
 * documents from Ghostscript and LibreOffice and workshop scenes go through the real load pipeline
 * (a load thread, then the reception), and ecriture_pdf::ecrire writes them out. Results are
 * checked with external tools (qpdf, pdfimages, pdftoppm, pdftotext, pdfinfo), with renders at 72
 * dpi so that one pixel is one PDF point. The Bilan the writer fills tells which route each
 * element took: intact JPEG, passed-through PDF page or redrawn image. All files live in one
 * temporary folder, which initTestCase also makes HOME and LOCALAPPDATA before reloading the
 * configuration.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/orientation.h"
#include "import/origines.h"
#include "import/reception.h"
#include "output/ecriture_pdf.h"
#include "output/entete_jpeg.h"
#include "output/exportation.h"
#include "output/fichier_velinor.h"
#include "output/impression.h"
#include "output/pages_pdf.h"
#include "printer/driver_velinor.h"
#include "workshop/paper_item.h"
#include "workshop/resizable_pixmap_item.h"

#include <QBuffer>
#include <QEventLoop>
#include <QPdfWriter>
#include <QFile>
#include <QGraphicsScene>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Runs a tool for at most 60 s and returns its standard output; on a timeout or a non-zero exit it
// returns "ÉCHEC", the program and its standard error instead, so callers either test for that
// prefix or find their expected text absent.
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
    // pdfimages prints a column header and a line of dashes first, hence the start at 2; the
    // columns used later are 3 width, 4 height, 5 colour, 8 encoding and 10 object number.
    const QStringList texte = outil("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < texte.size(); ++i)
        lignes << texte[i].split(' ', Qt::SkipEmptyParts);
    return lignes;
}

QImage rendu(const QString &pdf, int page = 1, int dpi = 72)
{
    // The page number is part of the base name, so renders of two pages of one PDF do not
    // overwrite each other; -singlefile makes pdftoppm write exactly base + ".png".
    const QString base = pdf + QStringLiteral(".rendu%1").arg(page);
    outil("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                       "-singlefile", "-png", pdf, base});
    // A failed render leaves no file, so this gives a null image, which the comparisons below then
    // reject.
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

// Every channel must be within the tolerance: with the default 14, (245, 10, 12) counts as red,
// (230, 0, 0) does not.
bool proche(QColor a, QColor b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// An EXIF segment holding only the orientation, in Motorola order, of the given
// TIFF type (3 SHORT, 4 LONG, 9 SLONG, 1 BYTE…), put right after the start marker.
QByteArray avec_orientation(const QByteArray &jpeg, int orientation, int type = 3)
{
    // TIFF header: "MM" for big-endian, the magic 42, then offset 8 to the first directory, which
    // follows at once.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                // one entry
    // The entry: tag 0x0112 (orientation), the two-byte type, then a four-byte count of 1.
    tiff += QByteArray("\x01\x12", 2) + char(0) + char(type) + QByteArray("\0\0\0\x01", 4); // count 1
    // Size of one value of the type: BYTE and SBYTE 1, SHORT and SSHORT 2, the rest 4. The
    // four-byte value field is filled from its left in big-endian order, so the orientation goes
    // in its last used byte: SHORT 6 is 00 06 00 00, LONG 6 is 00 00 00 06.
    const int octets = type == 1 || type == 6 ? 1 : type == 3 || type == 8 ? 2 : 4;
    QByteArray valeur(4, 0);
    valeur[octets - 1] = char(orientation);
    tiff += valeur;
    tiff += QByteArray(4, 0);                                       // no next directory
    const QByteArray charge = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker: here 6 + 26 bytes of
    // payload + 2 = 34.
    const int longueur = int(charge.size()) + 2;
    segment += char(longueur >> 8), segment += char(longueur & 0xff);
    // Inserting after the two-byte start marker makes this APP1 the first segment of the file.
    return jpeg.left(2) + segment + charge + jpeg.mid(2);
}

// Two Exif segments put right after the start marker, the first one first.
QByteArray deux_blocs_exif(const QByteArray &jpeg, int premiere, int seconde)
{
    // Both copies carry exactly one APP1 right after the start marker; bytes 4 and 5 are its
    // length, so 4 + length is where that segment ends (4 + 34 = 38 for the segment built above).
    const QByteArray a = avec_orientation(jpeg, seconde);
    const QByteArray b = avec_orientation(jpeg, premiere);
    // b = SOI + segment(premiere) + rest; insert segment(seconde) after it.
    const qsizetype fin_premier = 4 + ((uchar(b[4]) << 8) | uchar(b[5]));
    const qsizetype fin_second = 4 + ((uchar(a[4]) << 8) | uchar(a[5]));
    // Start marker and first segment from b, then a's segment alone (from its marker at 2 to its
    // end), then the rest of b: the orientation `premiere` comes before `seconde`.
    return b.left(fin_premier) + a.mid(2, fin_second - 2) + b.mid(fin_premier);
}

// A one-page PDF written by hand: entries of the page dictionary, its content,
// entries of the catalogue and further objects (numbered from 5).
void pdf_a_la_main(const QString &chemin, const QByteArray &page, const QByteArray &contenu,
                   const QByteArray &catalogue = {}, const QList<QByteArray> &autres = {})
{
    // Objects 1 to 4 are catalogue, page tree, page and content stream, which is why the page
    // refers to 2 0 R and 4 0 R and the extra objects start at number 5.
    QList<QByteArray> objets = {"<< /Type /Catalog /Pages 2 0 R " + catalogue + " >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page + " >>",
                                "<< /Length " + QByteArray::number(contenu.size()) + " >>\nstream\n" + contenu
                                    + "\nendstream"};
    objets += autres;
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> positions;
    for (int i = 0; i < objets.size(); ++i) {
        // Each object's byte offset is taken before it is appended, for the cross-reference table.
        positions << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objets[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table starts with the free entry for object 0; each entry is exactly 20 bytes: a
    // 10-digit offset, a 5-digit generation, "n", a space and a newline.
    pdf += "xref\n0 " + QByteArray::number(objets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype p : positions)
        pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    // /Size counts object 0 too, hence one more than the objects written.
    pdf += "trailer\n<< /Size " + QByteArray::number(objets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pdf);
}

// Four coloured quarters of a 200 × 300 point page under a checkerboard of
// 50-point squares, and a black band outside the page that no box should show.
QByteArray quartiers()
{
    // PDF coordinates start at the bottom left: red is the bottom-left quarter, blue bottom right,
    // green top left, yellow top right. "0 g" then sets black for the band at x −60 to −10, which
    // lies outside any box of the page, and for every checkerboard square.
    QByteArray c = "1 0 0 rg 0 0 100 150 re f 0 0 1 rg 100 0 100 150 re f "
                   "0 1 0 rg 0 150 100 150 re f 1 1 0 rg 100 150 100 150 re f 0 g -60 -60 50 420 re f ";
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 6; ++y)
            if ((x + y) % 2)
                c += QByteArray::number(x * 50) + ' ' + QByteArray::number(y * 50) + " 50 50 re f ";
    // A small white square closes the content, drawn last over the green quarter.
    return c + "1 g 60 210 20 20 re f";
}

// Mean difference per channel of two images of one size.
double ecart(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // A size mismatch or a null image scores the maximum, 255, so a failed render fails any
    // threshold such as < 8.
    if (x.size() != y.size() || x.isNull())
        return 255;
    qint64 somme = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb u = x.pixel(c, r), v = y.pixel(c, r);
            somme += std::abs(qRed(u) - qRed(v)) + std::abs(qGreen(u) - qGreen(v)) + std::abs(qBlue(u) - qBlue(v));
        }
    // The sum covers three channels of every pixel: a 100 × 100 pair with a total difference of 60
    // 000 scores 2.0.
    return double(somme) / (x.width() * x.height() * 3);
}

// The files through the load pipeline as the home window runs it: a load thread,
// then the reception; the originals as the workshop holds them.
QList<Original> charger(const QStringList &fichiers, LoadWorker::Loader lecteur = {})
{
    // Without a loader of its own, each file goes through aiguillage::charger as the application
    // loads it; a test may pass one that acts while the batch runs.
    if (!lecteur)
        lecteur = [](const QString &c) { return aiguillage::charger(c); };
    Chargement chargement;
    QList<Original> originaux;
    QEventLoop boucle;
    // When the batch is done the lot goes through the reception, as the home window hands it on,
    // and the loop is left.
    QObject::connect(&chargement, &Chargement::termine, &boucle, [&](const Lot &lot, const QStringList &) {
        originaux = reception::recevoir(lot);
        boucle.quit();
    });
    chargement.demarrer(lecteur, fichiers);
    // Blocks until termine has been handled, so the originals are ready on return.
    boucle.exec();
    return originaux;
}

// An element as the workshop hands it to the writer (pages_pdf).
ecriture_pdf::Element sur_la_page(const Original &o, QRectF place)
{
    // The pixel size and the provenance are taken from the original, as pages_pdf does from the
    // scene.
    return {place, o, o.size(), o.origine()};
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
        // The whole picture is filled with `droite`, then the left half (width / 2, so the smaller
        // half for odd widths) is painted over with `gauche`.
        QImage i(taille, QImage::Format_RGB32);
        i.fill(droite);
        QPainter(&i).fillRect(0, 0, taille.width() / 2, taille.height(), gauche);
        return i;
    }

    // Saves the picture at quality 92 into the temporary folder, overwriting any file of that
    // name; an Exif block is added only for orientations other than 1, so orientation 1 means no
    // Exif at all.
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

    // An element as the load pipeline leaves it.
    ecriture_pdf::Element element(const QString &fichier, QRectF place, int page = 1)
    {
        // `page` counts from 1; value() gives a null original when the file loaded fewer pages.
        const QList<Original> pages = charger({fichier});
        return sur_la_page(pages.value(page - 1), place);
    }

    // The part of the written page under `place` against `attendu` drawn there (at 72 dpi).
    double ecart_sous(const QString &pdf, const QRectF &place, const QImage &attendu)
    {
        // At 72 dpi the place in points is also the pixel rectangle to cut out; the expected
        // picture is stretched to exactly that crop so the two sizes match.
        const QImage r = rendu(pdf).copy(place.toRect());
        return ecart(r, attendu.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    QString ecrire(const QString &nom, const QList<ecriture_pdf::Page> &pages, ecriture_pdf::Bilan *bilan = nullptr)
    {
        QString erreur;
        const QString sortie = chemin(nom);
        // A failed write only warns and still returns the path, so the checks on the file that
        // follow are what fail.
        if (!ecriture_pdf::ecrire(sortie, pages, &erreur, bilan))
            qWarning() << erreur;
        return sortie;
    }

    void verifier_qpdf(const QString &pdf)
    {
        // qpdf prints this sentence only when the file has no syntax or stream errors; the "ÉCHEC"
        // text from a failed run does not contain it.
        QVERIFY2(outil("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"), qPrintable(pdf));
    }

    QString document_texte()
    {
        const QString pdf = chemin("texte.pdf");
        // Two pages of text: "Bonjour vecteurs" at the top of page 1 and "Tout en bas" near its
        // foot, "Seconde page" on page 2.
        outil("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, "-c",
                     "/Helvetica findfont 30 scalefont setfont 72 740 moveto (Bonjour vecteurs) show "
                     "72 100 moveto (Tout en bas) show showpage "
                     "72 740 moveto (Seconde page) show showpage"});
        return pdf;
    }

private slots:
    void initTestCase()
    {
        // HOME and LOCALAPPDATA are set before config::recharger, so what the configuration and
        // the print folder derive from them points inside the temporary folder.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        qputenv("LOCALAPPDATA", dossier_.filePath("local").toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 96);
        // Received prints are looked for in this folder; impression_recue_rognee writes its PDF
        // there.
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions()));
    }

    void entetes_jpeg_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("affichee");
        // Orientations 6 and 8 are quarter turns, so the stored 60 × 40 picture shows as 40 × 60;
        // 1 and 3 keep the stored size.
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
        // Row "1" writes no Exif, so whatever orientation_exif returns below 1 for a missing tag
        // counts as 1 here.
        QCOMPARE(std::max(orientation::orientation_exif(f.read(orientation::TAILLE_ENTETE)), 1), orientation);
        QCOMPARE(e->composantes, 3);
        QCOMPARE(e->taille_affichee(), affichee);
        // A header that reaches the start of scan with no frame header, and bytes that are not a
        // JPEG, both give no header.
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
        // Four copies of one element on an A4 page, in a 2 × 2 grid 200 points apart.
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
            // Each image is listed at the photo's 300 × 200 pixels, not at its placed 150 × 100
            // points: the bytes are not resampled.
            QCOMPARE(l[3] + "x" + l[4], QString("300x200"));
            QCOMPARE(l[8], QString("jpeg"));
            QCOMPARE(l[10], lignes[0][10]);  // one object
        }
        // With -j, pdfimages writes a JPEG image's stream as it is, so equal bytes prove the photo
        // went in untouched.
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
        // Stored 120 × 80 with orientation 6, the photo shows 80 × 120, and the element takes that
        // turned size as its pixel size.
        const ecriture_pdf::Element e = element(photo, {0, 0, 80, 120});
        QCOMPARE(e.pixels, QSize(80, 120));
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("six.pdf", {{{80, 120}, {e}}}, &bilan);
        QCOMPARE(bilan.jpeg_intacts, 1);
        const QImage r = rendu(pdf);
        QCOMPARE(r.size(), QSize(80, 120));
        // The page renders at 80 × 120 pixels; x 40 at y 20 lies in the top part, where the turn
        // brings the stored left (red) half.
        QVERIFY(proche(r.pixelColor(40, 20), Qt::red));
        QVERIFY(proche(r.pixelColor(40, 100), Qt::blue));
    }

    void cmyk_garde_ses_couleurs()
    {
        const QString source = chemin("rvb.png");
        deux_moities({64, 64}, QColor(200, 60, 30), QColor(40, 120, 200)).save(source);
        const QString photo = chemin("cmjn.jpg");
        // ImageMagick converts to CMYK here without writing a profile into the JPEG.
        outil("convert", {source, "-colorspace", "CMYK", "-quality", "95", photo});
        const auto entete = entete_jpeg::lire(photo);
        QVERIFY(entete && entete->composantes == 4);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("cmjn.pdf", {{{64, 64}, {element(photo, {0, 0, 64, 64})}}}, &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.jpeg_intacts, 1);
        // Without a profile of its own, it goes in with the standard CMYK profile its pixels
        // are converted with: the colours are ImageMagick's through that profile, not inverted.
        QCOMPARE(images_du_pdf(pdf).value(0).value(5), QString("icc"));
        const QImage r = rendu(pdf);
        for (const int x : {16, 48}) {
            QProcess convert;
            // The reference colour at the centre of each half (x 16 and 48, y 32) is the pixel
            // read through the standard CMYK profile and converted to sRGB.
            convert.start("convert", {photo, "-profile", "/usr/share/color/icc/ghostscript/default_cmyk.icc", "-profile",
                                      "/usr/share/color/icc/colord/sRGB.icc", "-crop", QString("1x1+%1+32").arg(x),
                                      "-depth", "8", "rgb:-"});
            QVERIFY(convert.waitForFinished(60000));
            const QByteArray rgb = convert.readAllStandardOutput();
            QCOMPARE(rgb.size(), 3);
            QVERIFY(proche(r.pixelColor(x, 32), QColor(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2])), 12));
        }
        // A coarse check beside the reference: left still reddish, right still bluish, which an
        // inverted reading of the CMYK values would not give.
        QVERIFY(r.pixelColor(16, 32).red() > 150 && r.pixelColor(16, 32).blue() < 90);
        QVERIFY(r.pixelColor(48, 32).blue() > 140 && r.pixelColor(48, 32).red() < 90);
    }

    void page_pdf_vectorielle()
    {
        const QString doc = document_texte();
        ecriture_pdf::Bilan bilan;
        // Page 1 of the text document at half A4 size; with no image in the result and its text
        // extractable, the page passed as vectors.
        const QString pdf = ecrire("vecteurs.pdf", {{{595, 842}, {element(doc, {100, 100, 297.5, 421}, 1)}}},
                                   &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.pages_pdf, 1);
        QVERIFY(images_du_pdf(pdf).isEmpty());
        QVERIFY(outil("pdftotext", {pdf, "-"}).contains("Bonjour vecteurs"));
    }

    // A document for a converter: LibreOffice makes the .docx (with a profile of the
    // test's own), the .csv and the PostScript are written here.
    QString convertible(const QString &nom)
    {
        const QString fichier = chemin(nom);
        // For .docx the text is first written as a flat OpenDocument file, lettre.fodt;
        // LibreOffice's output is named after it, lettre.docx, which is the name the data row asks
        // for.
        QFile f(nom.endsWith(".docx") ? chemin("lettre.fodt") : fichier);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        if (nom.endsWith(".csv")) {
            f.write("nom;quantité\npommes;3\npoires;5\n");
        } else if (nom.endsWith(".ps")) {
            f.write("%!PS\n/Helvetica findfont 30 scalefont setfont 72 700 moveto (Bonjour PostScript) show showpage\n");
        } else {
            f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>Bonjour Word</text:p></office:text></office:body>
</office:document>)");
            f.close();
            QProcess p;
            // A user installation inside the temporary folder keeps LibreOffice's settings and
            // locks out of the real profile.
            p.start("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(chemin("profil_essais")).toString(),
                                "--headless", "--convert-to", "docx", "--outdir", dossier_.path(), f.fileName()});
            // On failure the empty path makes QFileInfo::exists fail in the test.
            if (!p.waitForFinished(120000) || p.exitCode() != 0)
                return {};
        }
        return fichier;
    }

    // Converted documents pass as the PDF their converter made, kept with their pages
    // since its temporary file went: text stays text. The writer is fed as the window
    // feeds it, the workshop's sheets through pages_pdf.
    void documents_convertis_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("texte");
        QTest::newRow(".docx (LibreOffice)") << "lettre.docx" << "Bonjour Word";
        QTest::newRow(".csv (LibreOffice)") << "tableau.csv" << "pommes";
        QTest::newRow(".ps (Ghostscript)") << "dessin.ps" << "Bonjour PostScript";
    }
    void documents_convertis()
    {
        QFETCH(QString, nom);
        QFETCH(QString, texte);
        const QString source = convertible(nom);
        QVERIFY(QFileInfo::exists(source));
        const QList<Original> pages = charger({source});
        QVERIFY(!pages.isEmpty());
        // The provenance names the document itself, not the PDF its converter made.
        QCOMPARE(pages[0].origine()->chemin, source);
        QGraphicsScene scene;
        QList<QRectF> feuilles;
        for (int i = 0; i < pages.size(); ++i) {
            auto *feuille = new PaperItem(595, 842, i);
            // Sheets sit 651 points apart, a 56-point gap after each 595-point A4 sheet; each page
            // goes 50 points in from its sheet's corner, 400 points wide, its height from the
            // page's own ratio.
            feuille->setPos(i * 651, 0);
            scene.addItem(feuille);
            feuilles << feuille->scene_page_rect();
            auto *element = new ResizablePixmapItem(pages[i]);
            element->origine = pages[i].origine();
            element->poser_taille_exacte(400, 400.0 * pages[i].height() / pages[i].width());
            scene.addItem(element);
            element->setPos(i * 651 + 50, 50);
        }
        ecriture_pdf::Bilan bilan;
        // pages_pdf turns the scene and the sheet rectangles, in order, into the pages the writer
        // takes.
        const QString pdf = ecrire(nom + ".pdf", pages_pdf::depuis_la_scene(scene, feuilles), &bilan);
        verifier_qpdf(pdf);
        // One passed-through page per converted page and no image: text stays text.
        QCOMPARE(bilan.pages_pdf, int(pages.size()));
        QCOMPARE(bilan.images, 0);
        QVERIFY(images_du_pdf(pdf).isEmpty());
        const QString extrait = outil("pdftotext", {pdf, "-"});
        QVERIFY2(extrait.contains(texte), qPrintable(extrait));
    }

    // A received print, cut to its content by the loader itself: the page passes as
    // vectors from the bytes read, showing only the part kept, at the element's scale,
    // the print gone from its folder meanwhile.
    void impression_recue_rognee()
    {
        const QString recue = QDir(driver_velinor::dossier_impressions()).filePath("ticket.pdf");
        {
            QPdfWriter pdf(recue);
            pdf.setResolution(72);
            pdf.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
            pdf.setPageMargins({});
            QPainter p(&pdf);
            // Red and blue blocks span 60 to 540 across and 40 to 260 down, with a black band
            // across them at 200 to 220; the rest of the A4 page is white.
            p.fillRect(QRectF(60, 40, 240, 220), Qt::red);
            p.fillRect(QRectF(300, 40, 240, 220), Qt::blue);
            p.fillRect(QRectF(60, 200, 480, 20), Qt::black);
        }
        // With driver_rogner_blanc on, the loader cuts the received print to its non-white
        // content, 480 × 220 points, hence a page wider than tall.
        config::ecrire("driver_rogner_blanc", true);
        const Original page = charger({recue}).value(0);
        QVERIFY(page.height() < page.width());  // the top third only
        // The print is removed before writing: the page can only come from the bytes read at load.
        QVERIFY(QFile::remove(recue));
        const QRectF place(20, 30, page.width() * 0.75, page.height() * 0.75);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("recue.pdf", {{{595, 842}, {sur_la_page(page, place)}}}, &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.pages_pdf, 1);
        QVERIFY(images_du_pdf(pdf).isEmpty());
        // The rendered region under the place must match the loader's own cropped picture, on
        // average within 8 per channel.
        const double e = ecart_sous(pdf, place, page.image());
        QVERIFY2(e < 8, qPrintable(QString::number(e)));

        // Saved in a layout, it keeps its crop in its provenance; read back from the
        // file it holds no bytes to pass on, and prints its saved picture.
        fichier_velinor::ElementAEcrire enregistre;
        enregistre.x = place.x();
        enregistre.y = place.y();
        enregistre.original = page.image();
        // The saved picture is scaled to the place's size rounded to whole points.
        enregistre.vignette = page.image().scaled(place.size().toSize());
        enregistre.origine = page.origine();
        const QString layout = chemin("recue.velinor");
        QVERIFY(fichier_velinor::enregistrer(layout, {{0, 0, 595, 842}}, {enregistre}));
        // The crop travels in the saved provenance.
        QCOMPARE(fichier_velinor::lire(layout).elements.value(0).origine->recadrage, enregistre.origine->recadrage);
        const QString depuis = chemin("recue_mise.pdf");
        QString erreur;
        QVERIFY2(exportation::imprimer_mise_en_page(layout, depuis, &erreur), qPrintable(erreur));
        // From the saved layout the page is one image, the saved picture, not vectors.
        QCOMPARE(images_du_pdf(depuis).size(), 1);
        // The comparison uses the same rounded size the saved picture was scaled to.
        const QRectF arrondie(place.topLeft(), QSizeF(place.size().toSize()));
        const double e2 = ecart_sous(depuis, arrondie, page.image());
        QVERIFY2(e2 < 8, qPrintable(QString::number(e2)));
    }

    // A passed-through page is opaque paper: a photo under it does not show through.
    void page_pdf_opaque()
    {
        const QString doc = document_texte();
        const QString png = chemin("rouge.png");
        QImage rouge(100, 100, QImage::Format_RGB32);
        rouge.fill(Qt::red);
        rouge.save(png);
        const QRectF place(50, 50, 297.5, 421);
        ecriture_pdf::Bilan bilan;
        // The red PNG fills the whole sheet and the text page is placed after it, over it; the
        // writer draws elements in list order.
        const QString pdf = ecrire("opaque.pdf", {{{595, 842}, {element(png, {0, 0, 595, 842}), element(doc, place)}}},
                                   &bilan);
        QCOMPARE(bilan.pages_pdf, 1);
        const QImage r = rendu(pdf);
        // (200, 300) lies inside the place (50 to 347.5 across, 50 to 471 down) on a blank part of
        // the text page, so the white shows the page paints its paper over the red.
        QVERIFY(proche(r.pixelColor(200, 300), Qt::white));   // blank part of the page
        QVERIFY(proche(r.pixelColor(20, 20), Qt::red));       // beside it
        QVERIFY(proche(r.pixelColor(400, 700), Qt::red));
    }

    // The part of a page passed through is the one QtPdf rendered, turned as it was.
    void boites_de_page_data()
    {
        QTest::addColumn<QByteArray>("boites");
        QTest::newRow("TrimBox") << QByteArray("/TrimBox [20 20 180 280]");
        QTest::newRow("CropBox plus grande") << QByteArray("/CropBox [-50 -50 250 350]");
        QTest::newRow("CropBox dedans") << QByteArray("/CropBox [10 30 150 250] /BleedBox [0 0 200 300]");
        QTest::newRow("Rotate 90") << QByteArray("/Rotate 90 /CropBox [10 30 150 250]");
        QTest::newRow("Rotate -90") << QByteArray("/Rotate -90");
        QTest::newRow("Rotate 180") << QByteArray("/Rotate 180 /TrimBox [20 20 180 280]");
    }
    void boites_de_page()
    {
        QFETCH(QByteArray, boites);
        const QString source = chemin("boites.pdf");
        pdf_a_la_main(source, "/MediaBox [0 0 200 300] " + boites, quartiers());
        const Original page = charger({source}).value(0);
        QVERIFY(!page.isNull());
        // Placed at 75 % of the page's own size; the render under it must match what the loader
        // rendered for that box and rotation.
        const QRectF place(30, 40, page.width() * 0.75, page.height() * 0.75);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("boites_sortie.pdf", {{{595, 842}, {sur_la_page(page, place)}}}, &bilan);
        verifier_qpdf(pdf);
        QCOMPARE(bilan.pages_pdf, 1);
        const double e = ecart_sous(pdf, place, page.image());
        QVERIFY2(e < 6, qPrintable(QString::number(e)));
        // Three points right of the element must be white: nothing beyond the chosen box, such as
        // the black band or the larger CropBox area, spills out.
        QVERIFY(proche(rendu(pdf).pixelColor(int(place.right()) + 3, int(place.center().y())), Qt::white));
    }

    // Optional content hidden by default stays hidden: such a page goes as its image.
    void calque_cache()
    {
        const QString source = chemin("calques.pdf");
        // Blue fills the bottom 100 points; the red top band (150 to 300) is wrapped in optional
        // content /oc1, which the default configuration /D lists as /OFF.
        pdf_a_la_main(source, "/MediaBox [0 0 200 300] /Resources << /Properties << /oc1 5 0 R >> >>",
                      "0 0 1 rg 0 0 200 100 re f /OC /oc1 BDC 1 0 0 rg 0 150 200 150 re f EMC",
                      "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>",
                      {"<< /Type /OCG /Name (Cache) >>"});
        const Original page = charger({source}).value(0);
        // A quarter down from the top of the loaded picture is PDF height 225, inside the red
        // band, so white there proves the loader left the hidden layer out.
        QVERIFY(proche(page.image().pixelColor(page.width() / 2, page.height() / 4), Qt::white));
        const QRectF place(0, 0, 200, 300);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("calques_sortie.pdf", {{{200, 300}, {sur_la_page(page, place)}}}, &bilan);
        // No page passed through: a viewer could turn the layer on, so the page goes as the
        // loader's image instead.
        QCOMPARE(bilan.pages_pdf, 0);
        const QImage r = rendu(pdf);
        // 70 from the top is PDF height 230, in the hidden band, so white; 250 from the top is
        // height 50, in the blue band.
        QVERIFY(proche(r.pixelColor(100, 70), Qt::white));
        QVERIFY(proche(r.pixelColor(100, 250), Qt::blue));
    }

    // What was loaded is what prints, passed on from the bytes kept at load: a file
    // changed since (at the same size and date) or removed is never read again.
    void source_changee_ou_supprimee_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("supprimee");
        QTest::newRow("photo changée") << false << false;
        QTest::newRow("photo supprimée") << false << true;
        QTest::newRow("PDF changé") << true << false;
        QTest::newRow("PDF supprimé") << true << true;
    }
    void source_changee_ou_supprimee()
    {
        QFETCH(bool, pdf);
        QFETCH(bool, supprimee);
        const QString source = chemin(pdf ? "change.pdf" : "change.jpg");
        auto ecrire_source = [&](bool avant) {
            if (pdf)
                outil("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + source, "-c",
                             avant ? "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Lu avant) show showpage"
                                   : "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Mis apres) show showpage"});
            else
                jpeg("change.jpg", avant ? deux_moities({100, 100}, Qt::red, Qt::blue)
                                         : deux_moities({100, 100}, Qt::blue, Qt::red));
        };
        ecrire_source(true);
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The bytes as they were when loaded, to compare against what the PDF holds.
        const QByteArray lus = f.readAll();
        f.close();
        const QDateTime date = QFileInfo(source).lastModified();
        const ecriture_pdf::Element e = element(source, {0, 0, 100, 100});
        QVERIFY(!e.original.isNull());
        if (supprimee) {
            QVERIFY(QFile::remove(source));
        } else {
            ecrire_source(false);
            // The old modification time is put back, so the file's date gives no sign of the
            // change.
            QFile(source).setFileTime(date, QFileDevice::FileModificationTime);
        }
        ecriture_pdf::Bilan bilan;
        const QString sortie = ecrire(pdf ? "change_pdf.pdf" : "change_jpg.pdf", {{{100, 100}, {e}}}, &bilan);
        verifier_qpdf(sortie);
        // No redrawn image: the photo goes as its kept JPEG bytes and the PDF as its kept page.
        QCOMPARE(bilan.images, 0);
        if (pdf) {
            QCOMPARE(bilan.pages_pdf, 1);
            const QString texte = outil("pdftotext", {sortie, "-"});
            QVERIFY2(texte.contains("Lu avant") && !texte.contains("Mis apres"), qPrintable(texte));
        } else {
            QCOMPARE(bilan.jpeg_intacts, 1);
            outil("pdfimages", {"-j", sortie, chemin("change_extrait")});
            QFile extrait(chemin("change_extrait-000.jpg"));
            QVERIFY(extrait.open(QIODevice::ReadOnly));
            // The extracted JPEG is byte for byte the one read before the change, and the render
            // below still shows red on the left.
            QVERIFY(extrait.readAll() == lus);
            const QImage r = rendu(sortie);
            QVERIFY(proche(r.pixelColor(20, 50), Qt::red));
            QVERIFY(proche(r.pixelColor(80, 50), Qt::blue));
        }
    }

    // A photo edited while the rest of its batch still loads: what was read is what passes.
    void photo_changee_pendant_le_lot()
    {
        const QString photo = jpeg("pendant.jpg", deux_moities({100, 100}, Qt::red, Qt::blue));
        const QString suivant = chemin("suivant.png");
        deux_moities({10, 10}, Qt::white, Qt::black).save(suivant);
        const QList<Original> lot = charger({photo, suivant}, [&](const QString &c) {
            // The loader runs once per file in order, so this rewrites the photo green after it
            // was loaded but before the batch ends.
            if (c == suivant)  // the photo changes while the next file converts
                jpeg("pendant.jpg", deux_moities({100, 100}, Qt::green, Qt::green));
            return aiguillage::charger(c);
        });
        QCOMPARE(lot.size(), 2);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("pendant.pdf", {{{100, 100}, {sur_la_page(lot[0], {0, 0, 100, 100})}}}, &bilan);
        QCOMPARE(bilan.jpeg_intacts, 1);
        const QImage r = rendu(pdf);
        QVERIFY(proche(r.pixelColor(20, 50), Qt::red));
        QVERIFY(proche(r.pixelColor(80, 50), Qt::blue));
    }

    // Transparent pixels print as the screen shows them: on white, whatever colour they hold.
    void original_transparent()
    {
        QImage image(100, 100, QImage::Format_ARGB32);
        // Left half fully transparent black; the right half is red at alpha 128 painted over
        // transparency.
        image.fill(qRgba(0, 0, 0, 0));
        QPainter(&image).fillRect(50, 0, 50, 100, QColor(255, 0, 0, 128));
        const QPixmap p = QPixmap::fromImage(image);
        // An original built straight from the picture with no provenance, so there are no source
        // bytes and the writer must draw its pixels.
        const QString pdf = ecrire("transparent.pdf", {{{100, 100}, {{{0, 0, 100, 100}, Original(image), p.size(), {}}}}});
        const QImage r = rendu(pdf);
        QVERIFY(proche(r.pixelColor(20, 50), Qt::white));
        // Red at alpha 128 over white gives about (255, 127, 127); the transparent black half
        // shows as white.
        QVERIFY(proche(r.pixelColor(80, 50), QColor(255, 127, 127)));
    }

    // Two Exif blocks that disagree: the loader and the writer read the same one.
    void deux_blocs_exif_une_lecture()
    {
        QByteArray octets;
        {
            QBuffer b(&octets);
            b.open(QIODevice::WriteOnly);
            deux_moities({60, 40}, Qt::red, Qt::blue).save(&b, "JPEG", 92);
        }
        const QString photo = chemin("deux_blocs.jpg");
        {
            QFile f(photo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The first block says 1, the second 3 (a half turn).
            f.write(deux_blocs_exif(octets, 1, 3));
        }
        const ecriture_pdf::Element e = element(photo, {0, 0, 60, 40});
        // Red still on the left means the image was not turned: the loader followed the first
        // block.
        QVERIFY(proche(e.original.image().pixelColor(10, 20), Qt::red));  // as the first block says
        QCOMPARE(entete_jpeg::lire(photo)->orientation, 1);
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("deux_blocs.pdf", {{{60, 40}, {e}}}, &bilan);
        QCOMPARE(bilan.jpeg_intacts, 1);
        const QImage r = rendu(pdf);
        QVERIFY(proche(r.pixelColor(10, 20), Qt::red));
        QVERIFY(proche(r.pixelColor(50, 20), Qt::blue));
    }

    // A photo a PDF cannot take as it is (arithmetic coding) is drawn from the pixels
    // decoded from its kept bytes, turned as the loader turned them (here by a LONG
    // orientation), its file gone meanwhile.
    void jpeg_arithmetique_depuis_ses_pixels()
    {
        const QString simple = jpeg("simple.jpg", deux_moities({60, 40}, Qt::red, Qt::blue));
        const QString arith = chemin("arith.jpg");
        QVERIFY(!outil("jpegtran", {"-arithmetic", "-outfile", arith, simple}).startsWith("ÉCHEC"));
        QFile f(arith);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Orientation 3 (a half turn) written as a LONG, so the loaded image has red on the right.
        const QByteArray tournee = avec_orientation(f.readAll(), 3, 4);
        f.close();
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tournee);
        f.close();
        // The header reader refuses an arithmetic-coded JPEG, so the writer cannot pass its bytes
        // on.
        QVERIFY(!entete_jpeg::lire(arith));
        const Original o = charger({arith}).value(0);
        if (o.isNull())
            QSKIP("this JPEG library does not decode arithmetic coding");
        QVERIFY(o.passage());
        QVERIFY(proche(o.image().pixelColor(10, 20), Qt::blue));
        QVERIFY(QFile::remove(arith));
        ecriture_pdf::Bilan bilan;
        const QString pdf = ecrire("arith.pdf", {{{60, 40}, {sur_la_page(o, {0, 0, 60, 40})}}}, &bilan);
        // Exactly one image drawn from decoded pixels, though the file was removed before writing.
        QCOMPARE(bilan.images, 1);
        const QImage r = rendu(pdf);
        // The half turn puts the stored right (blue) half on the left.
        QVERIFY(proche(r.pixelColor(10, 20), Qt::blue));
        QVERIFY(proche(r.pixelColor(50, 20), Qt::red));
    }

    // An Exif directory said to lie 4 GB away: read as no orientation, without a crash.
    void exif_hostile()
    {
        QByteArray octets;
        {
            QBuffer b(&octets);
            b.open(QIODevice::WriteOnly);
            deux_moities({16, 8}, Qt::red, Qt::blue).save(&b, "JPEG");
        }
        QByteArray hostile = avec_orientation(octets, 6);
        // The TIFF header starts at "MM\0*"; the four bytes after it are the offset of the first
        // directory.
        const qsizetype tiff = hostile.indexOf("MM\0\x2a", 0);
        QVERIFY(tiff > 0);
        // An offset of 0xFFFFFFFF, about 4 GB, far past the end of the segment.
        hostile.replace(tiff + 4, 4, QByteArray("\xff\xff\xff\xff", 4));
        const auto e = entete_jpeg::lire_octets(hostile);
        QVERIFY(e);
        // The header itself is still read, with no orientation, so the size stays unturned at 16 ×
        // 8.
        QCOMPARE(e->orientation, 1);
        QCOMPARE(e->taille_affichee(), QSize(16, 8));
    }

    // Sheets in print order at their own sizes; an element half off its sheet is cut at the edge.
    void feuilles_de_tailles_diverses_et_debord()
    {
        QGraphicsScene scene;
        auto *a4 = new PaperItem(595, 842, 0);
        // The second sheet is half an A4's height, 595 × 420, placed 651 points to the right.
        auto *a5 = new PaperItem(595, 420, 1);
        a5->setPos(651, 0);
        scene.addItem(a4);
        scene.addItem(a5);
        const QString png = chemin("vert.png");
        QImage vert(100, 100, QImage::Format_RGB32);
        vert.fill(Qt::green);
        vert.save(png);
        const QPixmap image = QPixmap::fromImage(vert);
        // The provenance recorded for this pixmap ties it to the PNG on disk.
        origines::noter(image, origines::avec_empreinte(Origine{png, 1, 1, true}));
        auto *deborde = new ResizablePixmapItem(image);
        deborde->poser_taille_exacte(200, 200);
        scene.addItem(deborde);
        // At x −100 the 200-point square covers −100 to 100 across and 100 to 300 down, so half
        // lies left of the A4 sheet.
        deborde->setPos(-100, 100);  // half off the A4 sheet
        const QString pdf = ecrire("tailles.pdf",
                                   pages_pdf::depuis_la_scene(scene, {a4->scene_page_rect(), a5->scene_page_rect()}));
        verifier_qpdf(pdf);
        const QString infos = outil("pdfinfo", {"-f", "1", "-l", "2", pdf});
        QVERIFY(infos.contains(QRegularExpression("Page +1 size: +595 x 842")));
        QVERIFY(infos.contains(QRegularExpression("Page +2 size: +595 x 420")));
        const QImage r = rendu(pdf);
        // (50, 200) falls in the half on the sheet; (150, 200) lies beyond the element's right
        // edge at 100.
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
        // An empty place: only the original and its provenance are taken, for a scene item.
        const ecriture_pdf::Element e = element(photo, {});
        auto *p = new ResizablePixmapItem(e.original);
        p->origine = e.origine;
        p->poser_taille_exacte(400, 300);
        scene.addItem(p);
        p->setPos(100, 200);
        // A bare pixmap with no provenance, stretched from 50 × 80 to 250 × 400 on the second
        // sheet, so it is drawn as an image.
        auto *q = new ResizablePixmapItem(QPixmap::fromImage(deux_moities({50, 80}, Qt::yellow, Qt::black)));
        q->poser_taille_exacte(250, 400);
        scene.addItem(q);
        q->setPos(651 + 150, 300);
        const QString nous = ecrire("nous.pdf", pages_pdf::depuis_la_scene(scene, feuilles));
        const QString eux = chemin("imprimante.pdf");
        // The reference is the printer route: a high-resolution QPrinter writing a full-page A4
        // PDF through impression::rendre from the same scene and sheets.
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
            // Per page, the mean difference per channel over the 72 dpi renders must stay under 2.
            QVERIFY2(double(ecart) / (a.width() * a.height() * 3) < 2.0, qPrintable(QString::number(page)));
        }
    }

    // A saved layout prints as saved: its sheets, places and saved pictures. Read back
    // from the file it holds no loaded bytes: even an unchanged photo, or an invoice,
    // prints its saved picture (a photo as JPEG, once for its two places).
    void mise_en_page_enregistree()
    {
        const QString photo = jpeg("velinor.jpg", deux_moities({300, 200}, Qt::red, Qt::blue));
        const Original lu = charger({photo}).value(0);
        fichier_velinor::ElementAEcrire e;
        e.x = 100;
        e.y = 50;
        e.original = lu.image();
        e.vignette = lu.image().scaled(150, 100);
        e.origine = lu.origine();
        QVERIFY(e.origine && !e.origine->empreinte.isEmpty());
        fichier_velinor::ElementAEcrire autre = e;
        autre.x = 651 + 20;
        const QString layout = chemin("mise.velinor");
        // Two places of one saved picture: x 100 on the A4 sheet and 20 points into the 595 × 420
        // sheet.
        QVERIFY(fichier_velinor::enregistrer(layout, {{0, 0, 595, 842}, {651, 0, 595, 420}}, {e, autre}));
        // The fingerprint of the provenance survives saving and reading back.
        QCOMPARE(fichier_velinor::lire(layout).elements.value(0).origine->empreinte, e.origine->empreinte);
        const QString pdf = chemin("mise.pdf");
        QString erreur;
        QVERIFY2(exportation::imprimer_mise_en_page(layout, pdf, &erreur), qPrintable(erreur));
        verifier_qpdf(pdf);
        const QString infos = outil("pdfinfo", {"-f", "1", "-l", "2", pdf});
        QVERIFY(infos.contains(QRegularExpression("Page +2 size: +595 x 420")));
        const auto lignes = images_du_pdf(pdf);
        QCOMPARE(lignes.size(), 2);
        QCOMPARE(lignes[0][8], QString("jpeg"));
        // Both places use the same image object.
        QCOMPARE(lignes[1][10], lignes[0][10]);
        outil("pdfimages", {"-j", "-f", "1", "-l", "1", pdf, chemin("mise")});
        QFile a(photo), b(chemin("mise-000.jpg"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Unlike jpeg_intact_et_partage, the extracted bytes differ from the photo: the layout
        // prints its saved picture, encoded again.
        QVERIFY(a.readAll() != b.readAll());
        const QImage r = rendu(pdf, 1);
        // With the 150-point-wide saved picture at x 100, x 130 lies in its left (red) half and x
        // 220 in its right (blue) half.
        QVERIFY(proche(r.pixelColor(130, 100), Qt::red));
        QVERIFY(proche(r.pixelColor(220, 100), Qt::blue));

        const QString facture = chemin("facture.pdf");
        outil("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + facture, "-c",
                     "/Helvetica findfont 30 scalefont setfont 72 600 moveto (Total 1 200,00) show showpage"});
        const Original page = charger({facture}).value(0);
        QVERIFY(!page.isNull());
        fichier_velinor::ElementAEcrire f;
        f.original = page.image();
        // The invoice's saved picture covers the whole A4 sheet.
        f.vignette = page.image().scaled(595, 842);
        f.origine = page.origine();
        const QString layout_facture = chemin("facture.velinor");
        QVERIFY(fichier_velinor::enregistrer(layout_facture, {{0, 0, 595, 842}}, {f}));
        const QString sortie = chemin("facture_sortie.pdf");
        QVERIFY2(exportation::imprimer_mise_en_page(layout_facture, sortie, &erreur), qPrintable(erreur));
        // No extractable text: from a layout file the invoice prints as its saved picture, one
        // image.
        QVERIFY(!outil("pdftotext", {sortie, "-"}).contains("Total"));
        QCOMPARE(images_du_pdf(sortie).size(), 1);
        QVERIFY(ecart(rendu(sortie), page.image().scaled(595, 842, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                < 6);
    }

    void fichier_inaccessible()
    {
        QString erreur;
        // The folder does not exist, so writing even one empty page fails, and it must fail with a
        // message.
        QVERIFY(!ecriture_pdf::ecrire(chemin("absent/dossier/x.pdf"), {{{100, 100}, {}}}, &erreur));
        QVERIFY(!erreur.isEmpty());
    }
};

QTEST_MAIN(TstEcriturePdf)
#include "tst_ecriture_pdf.moc"
