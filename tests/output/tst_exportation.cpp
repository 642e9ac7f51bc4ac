/*
 * Checks the command-line export of the velinor program and the helpers that parse its options.
 * Most slots run the built executable through lancer, inside a scratch directory that also serves
 * as HOME and working directory. They then judge the exit code, the standard error and the PDF
 * produced, using QPdfDocument renders, pdftotext or pdfimages. The other slots call
 * exportation::format_papier, analyser, usage and Progression directly. They also use
 * repartition::cellule and ajuster to recompute where each photo should land on its sheet. Every
 * slot writes into the one dossier_, so files one slot creates are still there for the slots that
 * run after it.
 */
#include "output/exportation.h"
#include "workshop/repartition.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Photos travel through the PDF as JPEG: colours come back within a few units.
bool proche(QColor a, QColor b)
{
    // Each channel may differ by at most 11, and alpha is ignored: red (255, 0, 0) matches (246,
    // 8, 3) but not (243, 0, 0).
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

// The scratch directory dossier_ lives as long as the test object and is removed with it.
class TstExportation : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // code is the child's exit code, or -1 with both texts empty when the child did not finish in
    // time; erreurs and texte are its standard error and standard output, decoded as UTF-8.
    struct Sortie {
        int code;
        QString erreurs;
        QString texte;
    };

    // Runs the program synchronously and collects everything it printed once it has exited.
    Sortie lancer(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing DISPLAY and QT_QPA_PLATFORM means the child inherits neither a display nor a
        // forced platform from the environment the tests run in.
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // With HOME inside the scratch directory, anything the program keeps under the home
        // directory starts empty and stays inside the test.
        env.insert("HOME", dossier_.path());
        p.setProcessEnvironment(env);
        // Relative names such as "absent.png", and the names printed in error lines, are resolved
        // against this directory.
        p.setWorkingDirectory(dossier_.path());
        // VELINOR_BIN_DIR is a string literal given at build time; "/velinor" is pasted onto it to
        // form the executable's path.
        p.start(QStringLiteral(VELINOR_BIN_DIR "/velinor"), arguments);
        // Two minutes in milliseconds; a child still running after that makes the result -1.
        if (!p.waitForFinished(120000))
            return {-1, {}, {}};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()),
                QString::fromUtf8(p.readAllStandardOutput())};
    }

    // Writes a uniform picture and returns its path; with a null format, QImage::save chooses the
    // format from the file's suffix.
    QString image(const QString &nom, QSize taille, QColor couleur, const char *format = nullptr)
    {
        QImage i(taille, QImage::Format_RGB32);
        i.fill(couleur);
        const QString chemin = dossier_.filePath(nom);
        i.save(chemin, format);
        return chemin;
    }

private slots:
    // Expected sizes are in points; 0.35277777777777775 is 25.4 / 72, the millimetres in one
    // point, so "100x150" gives about 283.46 × 425.20 points.
    void formats_data()
    {
        QTest::addColumn<QString>("texte");
        // A default QSizeF is (-1, -1), which isEmpty() reports as empty, so such rows expect no
        // value at all.
        QTest::addColumn<QSizeF>("attendu"); // empty: refused
        QTest::newRow("A4") << "A4" << QSizeF(595, 842);
        QTest::newRow("a5") << "a5" << QSizeF(420, 595);
        QTest::newRow("mm") << "100x150" << QSizeF(100 / 0.35277777777777775, 150 / 0.35277777777777775);
        // A decimal comma and the multiplication sign are both accepted: 100.5 mm by 20 mm.
        QTest::newRow("virgule") << "100,5×20" << QSizeF(100.5 / 0.35277777777777775, 20 / 0.35277777777777775);
        // A sheet whose side is 10 mm is refused although the text parses, while 100 × 150 mm is
        // accepted.
        QTest::newRow("trop petit") << "10x150" << QSizeF();
        QTest::newRow("mot") << "Letter" << QSizeF();
    }
    void formats()
    {
        QFETCH(QString, texte);
        QFETCH(QSizeF, attendu);
        const auto f = exportation::format_papier(texte);
        // Accepted and refused texts are told apart by has_value alone; the sizes are compared
        // only when a value exists.
        QCOMPARE(f.has_value(), !attendu.isEmpty());
        if (f) {
            // qFuzzyCompare is relative and fails near zero; every expected side here is well
            // above zero.
            QVERIFY(qFuzzyCompare(f->width(), attendu.width()));
            QVERIFY(qFuzzyCompare(f->height(), attendu.height()));
        }
    }

    // Help exits with 0 and every mistake in usage exits with 2. None of the files named here
    // exists, so a 2 rather than the 1 of a missing file shows that the command line itself was
    // refused.
    void usage_et_erreurs_d_usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("aide") << QStringList{"--aide"} << 0;
        // --exporter-pdf followed by its output and no input file.
        QTest::newRow("sans fichier") << QStringList{"--exporter-pdf", "x.pdf"} << 2;
        // --exporter-pages with neither an output directory nor input files.
        QTest::newRow("sans sortie") << QStringList{"--exporter-pages"} << 2;
        QTest::newRow("option inconnue") << QStringList{"--exporter-pdf", "x.pdf", "--bleu", "a.png"} << 2;
        QTest::newRow("format faux") << QStringList{"--exporter-pdf", "x.pdf", "--format", "B7", "a.png"} << 2;
        // 3 is not among the copy counts that usage lists (1, 2, 4, 8, 16).
        QTest::newRow("copies 3") << QStringList{"--exporter-pdf", "x.pdf", "--copies", "3", "a.png"} << 2;
        QTest::newRow("copies en lettres") << QStringList{"--exporter-pdf", "x.pdf", "--copies", "deux", "a.png"} << 2;
        // An option placed last, with no value after it, is a usage error.
        QTest::newRow("copies sans valeur") << QStringList{"--exporter-pdf", "x.pdf", "a.png", "--copies"} << 2;
        // --copies belongs to PDF export only, just as --par-feuille does in the row below that
        // uses "par feuille de pages".
        QTest::newRow("copies de pages") << QStringList{"--exporter-pages", "d", "--copies", "4", "a.png"} << 2;
        // 3 and 8 are not among the counts of pages a sheet can take (1, 2, 4, 6, 9).
        QTest::newRow("par feuille 3")
            << QStringList{"--exporter-pdf", "x.pdf", "--par-feuille", "3", "a.png"} << 2;
        QTest::newRow("par feuille 8")
            << QStringList{"--exporter-pdf", "x.pdf", "--par-feuille", "8", "a.png"} << 2;
        QTest::newRow("par feuille sans valeur")
            << QStringList{"--exporter-pdf", "x.pdf", "a.png", "--par-feuille"} << 2;
        QTest::newRow("par feuille de pages")
            << QStringList{"--exporter-pages", "d", "--par-feuille", "4", "a.png"} << 2;
        // Both options together are refused even when --copies is 1.
        QTest::newRow("copies et par feuille")
            << QStringList{"--exporter-pdf", "x.pdf", "--copies", "1", "--par-feuille", "4", "a.png"} << 2;
        QTest::newRow("velinor sans fichier") << QStringList{"--exporter-velinor", "a.velinor"} << 2;
        QTest::newRow("velinor et pdf") << QStringList{"--exporter-velinor", "a.velinor", "--exporter-pdf", "x.pdf", "a.png"}
                                        << 2;
        // A .velinor input already carries its arrangement, so --par-feuille is refused for it.
        QTest::newRow("par feuille d'un velinor")
            << QStringList{"--exporter-pdf", "x.pdf", "--par-feuille", "4", "m.velinor"} << 2;
    }
    void usage_et_erreurs_d_usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        const Sortie s = lancer(arguments);
        QCOMPARE(s.code, code);
        // The synopsis goes to standard output when help is asked for, and to standard error along
        // with a usage mistake.
        QVERIFY((code == 0 ? s.texte : s.erreurs).contains("velinor --exporter-pdf SORTIE.pdf"));
    }

    void export_pdf_de_bout_en_bout()
    {
        const QString large = image("large.jpg", {1200, 600}, Qt::red);
        // A name that starts with "--" is taken as a file because it comes after the "--"
        // separator in the arguments.
        const QString haute = image("--haute.png", {300, 900}, Qt::blue);
        QFile inconnu(dossier_.filePath("notes.qqq"));
        QVERIFY(inconnu.open(QIODevice::WriteOnly));
        // The length is given explicitly because the content begins with a NUL byte, which would
        // otherwise end the literal: 19 bytes in all.
        inconnu.write(QByteArray("\x00\x01 rien d'une image", 19));
        inconnu.close();
        const QString pdf = dossier_.filePath("sortie.pdf");
        // A5 turned to landscape is 595 × 420 points. Of the four inputs, two are readable images;
        // one file is missing and one has an unknown type.
        const Sortie s = lancer({"--exporter-pdf", pdf, "--format", "A5", "--paysage", large, "absent.png",
                                 inconnu.fileName(), "--", haute});
        // Exit code 1 reports inputs that failed even though the PDF was still written with the
        // two good pages.
        QCOMPARE(s.code, 1);
        // One line per failed input, in the order given, naming each file by its name alone even
        // when its full path was given.
        const QStringList lignes = s.erreurs.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lignes.size(), 2);
        QCOMPARE(lignes[0], QString("absent.png — fichier introuvable"));
        // Only the file name before the dash is fixed for a file of unknown type; the reason after
        // it is not checked.
        QVERIFY2(lignes[1].startsWith("notes.qqq — "), qPrintable(lignes[1]));

        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 2);
        const QSizeF page = document.pagePointSize(0);
        QVERIFY(std::abs(page.width() - 595) < 1 && std::abs(page.height() - 420) < 1);
        // The wide photo fills the width (595 × 297.5), centred; the tall one fills the height.
        const QImage p1 = document.render(0, QSize(595, 420));
        QVERIFY(proche(p1.pixelColor(297, 210), Qt::red));
        // The 2:1 photo is 297.5 points high, leaving (420 − 297.5) / 2 = 61.25 points blank above
        // and below it, so y = 40 is white while x = 5 at mid-height is red.
        QVERIFY(proche(p1.pixelColor(297, 40), Qt::white));
        QVERIFY(proche(p1.pixelColor(5, 210), Qt::red));
        const QImage p2 = document.render(1, QSize(595, 420));
        // The 1:3 photo is 420 points high and 140 points wide, running from x = 227.5 to 367.5,
        // so x = 200 lies in the white margin.
        QVERIFY(proche(p2.pixelColor(297, 5), Qt::blue));
        QVERIFY(proche(p2.pixelColor(200, 210), Qt::white));
    }

    // An album saved without a window, placed as --exporter-pdf would place it, then
    // printed from the layout: the photos' own bytes and the document's vector pages.
    void album_enregistre_puis_imprime()
    {
        // A wide and a tall JPEG; their exact bytes are looked for in the final PDF further down.
        const QString a = image("album_a.jpg", {1200, 800}, Qt::red), b = image("album_b.jpg", {800, 1200}, Qt::blue);
        const QString document = dossier_.filePath("album_doc.pdf");
        {
            // The inner block destroys the painter and then the writer, which finishes the
            // one-page PDF on disk before the program reads it.
            QPdfWriter pdf(document);
            // At 72 dots per inch, painter coordinates are points.
            pdf.setResolution(72);
            QPainter peintre(&pdf);
            peintre.setFont(QFont("DejaVu Sans", 30));
            peintre.drawText(QPointF(60, 120), "Texte de l'album");
        }
        const QString album = dossier_.filePath("album");
        // Three inputs at two per landscape sheet: the two photos share a sheet and the document
        // page gets a second one.
        Sortie s = lancer({"--exporter-velinor", album, "--par-feuille", "2", "--paysage", a, b, document});
        QVERIFY2(s.code == 0, qPrintable(s.erreurs));
        // The name was given without an extension; the saved layout gets ".velinor" added.
        QVERIFY(QFileInfo(album + ".velinor").isFile());
        const QString pdf = dossier_.filePath("album.pdf");
        // The reprint takes no layout options: sheets, orientation and placement come from the
        // saved layout alone.
        s = lancer({"--exporter-pdf", pdf, album + ".velinor"});
        QVERIFY2(s.code == 0, qPrintable(s.erreurs));

        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray octets = f.readAll();
        // Finding each JPEG file whole within the PDF shows the photos were embedded as they were,
        // not decoded and compressed again.
        for (const QString &photo : {a, b}) {
            QFile p(photo);
            QVERIFY(p.open(QIODevice::ReadOnly));
            QVERIFY(octets.contains(p.readAll()));
        }
        QPdfDocument imprime;
        QCOMPARE(imprime.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(imprime.pageCount(), 2);
        // 842 points wide is A4 turned to landscape, as the layout had been saved.
        QVERIFY(std::abs(imprime.pagePointSize(0).width() - 842) < 1);
        QProcess texte;
        // pdftotext finds the text only if the document page was carried over as text rather than
        // as a picture.
        texte.start("pdftotext", {pdf, "-"});
        QVERIFY(texte.waitForFinished(60000));
        QVERIFY(texte.readAllStandardOutput().contains("Texte de l'album"));
        QProcess images;
        images.start("pdfimages", {"-list", pdf});
        QVERIFY(images.waitForFinished(60000));
        // pdfimages -list prints two header lines and then one line per image, so four lines mean
        // the document page added no picture.
        QCOMPARE(images.readAllStandardOutput().trimmed().split('\n').size(), 2 + 2); // the two photos only
    }

    // Converted documents pass as the PDF their converter made (text stays text),
    // a photo as its own bytes: one picture in all, byte for byte the file.
    void documents_convertis_et_photo_tels_quels()
    {
        QFile fodt(dossier_.filePath("lettre.fodt"));
        QVERIFY(fodt.open(QIODevice::WriteOnly));
        // A flat OpenDocument text file with a single paragraph, from which LibreOffice makes the
        // .docx used as an input.
        fodt.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>Bonjour Word</text:p></office:text></office:body>
</office:document>)");
        fodt.close();
        QProcess soffice;
        // The LibreOffice profile is placed inside the scratch directory, so the conversion runs
        // against a fresh profile.
        soffice.start("soffice", {"-env:UserInstallation=file://" + dossier_.filePath("profil_essais"), "--headless",
                                  "--convert-to", "docx", "--outdir", dossier_.path(), fodt.fileName()});
        // The slot needs soffice on the PATH and a successful conversion.
        QVERIFY(soffice.waitForFinished(120000) && soffice.exitCode() == 0);
        const QString docx = dossier_.filePath("lettre.docx");
        const QString csv = dossier_.filePath("tableau.csv");
        const QString ps = dossier_.filePath("dessin.ps");
        // A CSV table and a one-page PostScript file are written next to the .docx.
        for (const auto &[chemin, contenu] :
             {std::pair(csv, QByteArray("nom;quantité\npommes;3\npoires;5\n")),
              std::pair(ps, QByteArray("%!PS\n/Helvetica findfont 30 scalefont setfont 72 700 moveto "
                                       "(Bonjour PostScript) show showpage\n"))}) {
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenu);
        }
        QImage vue(600, 400, QImage::Format_RGB32);
        vue.fill(Qt::darkGreen);
        const QString photo = dossier_.filePath("vue.jpg");
        // The photo is saved as JPEG at quality 90; its file bytes are compared with what comes
        // back out of the PDF.
        QVERIFY(vue.save(photo, "JPEG", 90));
        const QString pdf = dossier_.filePath("tels_quels.pdf");
        const Sortie s = lancer({"--exporter-pdf", pdf, docx, csv, ps, photo});
        QVERIFY2(s.code == 0, qPrintable(s.erreurs));
        QProcess texte;
        texte.start("pdftotext", {pdf, "-"});
        QVERIFY(texte.waitForFinished(60000));
        const QString extrait = QString::fromUtf8(texte.readAllStandardOutput());
        // Words from each of the three converted documents must be extractable as text.
        for (const char *mots : {"Bonjour Word", "pommes", "Bonjour PostScript"})
            QVERIFY2(extrait.contains(QString::fromUtf8(mots)), qPrintable(extrait));
        QProcess images;
        // pdfimages -j writes JPEG-encoded pictures as .jpg files named from the given prefix.
        images.start("pdfimages", {"-j", pdf, dossier_.filePath("tels_quels")});
        QVERIFY(images.waitForFinished(60000) && images.exitCode() == 0);
        const QStringList extraites = QDir(dossier_.path()).entryList({"tels_quels-*"});
        // Exactly one picture in the whole PDF: the three documents contributed none.
        QCOMPARE(extraites, QStringList{"tels_quels-000.jpg"});
        QFile a(photo), b(dossier_.filePath(extraites.value(0)));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The extracted picture equals the photo file byte for byte.
        QVERIFY(a.readAll() == b.readAll());
    }

    // A long document is never held whole as pixels (rendered at load, or kept
    // in the cache while written, its pages took 640 MB here): a PDF's pages
    // are drawn from the document, a PostScript file's decoded one at a time.
    void export_d_un_long_document_page_a_page_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("PDF") << "long.pdf";
        QTest::newRow("PostScript") << "long.ps";
    }

    // Both rows produce 40 A4 pages with a 200 × 200 red square, and the export must stay under
    // half the 640 MB named above.
    void export_d_un_long_document_page_a_page()
    {
        QFETCH(QString, nom);
        const QString source = dossier_.filePath(nom);
        if (nom.endsWith(".pdf")) {
            // A zero margin and 72 dots per inch make the square's coordinates true page points.
            QPdfWriter redacteur(source);
            redacteur.setResolution(72);
            redacteur.setPageMargins(QMarginsF(0, 0, 0, 0));
            redacteur.setPageSize(QPageSize(QPageSize::A4));
            QPainter peintre(&redacteur);
            for (int i = 0; i < 40; ++i) {
                if (i > 0)
                    redacteur.newPage();
                // The square moves 10 points down on each page, so the pages differ.
                peintre.fillRect(QRect(100, 100 + 10 * i, 200, 200), Qt::red);
            }
        } else {
            QFile ps(source);
            QVERIFY(ps.open(QIODevice::WriteOnly));
            // The loop runs i from 0 to 39 and fills a red 200 × 200 rectangle at (100, 300 − 10
            // i) on each page before showpage, which gives 40 pages.
            ps.write("%!PS\n0 1 39 { 1 0 0 setrgbcolor 10 mul 300 exch sub 100 exch 200 200 rectfill showpage } for\n");
        }
        const QString pdf = dossier_.filePath("long_sortie.pdf");
        const Sortie s = lancer({"--exporter-pdf", pdf, source});
        // Unlike the end-to-end run, this export must succeed outright.
        QCOMPARE(s.code, 0);
        // The largest resident size any child of this test reached, this export's included.
        rusage enfants{};
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &enfants), 0);
        // ru_maxrss is in kilobytes on Linux, so 320 × 1024 is 320 MB; the failure message
        // converts it to Mo.
        QVERIFY2(enfants.ru_maxrss < 320 * 1024, qPrintable(QString::number(enfants.ru_maxrss / 1024) + " Mo"));
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 40);
        // At 300 × 424 pixels a point is about half a pixel, so the square covers roughly 100 ×
        // 100 pixels, far above the 500 required.
        const QImage derniere = document.render(39, QSize(300, 424));
        int rouges = 0;
        for (int y = 0; y < derniere.height(); ++y)
            for (int x = 0; x < derniere.width(); ++x)
                rouges += proche(derniere.pixelColor(x, y), Qt::red);
        QVERIFY2(rouges > 500, qPrintable(QString::number(rouges)));
    }

    // --copies 4 repeats each image four times on its own sheet: two images make two sheets.
    void export_en_copies()
    {
        const QString rouge = image("rouge.png", {1200, 600}, Qt::red);
        const QString bleue = image("bleue.png", {1200, 600}, Qt::blue);
        const QString pdf = dossier_.filePath("copies.pdf");
        const Sortie s = lancer({"--exporter-pdf", pdf, "--copies", "4", rouge, bleue});
        QCOMPARE(s.code, 0);
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 2);
        // The workshop's grid on A4: 2 × 2 cells of 291.5 × 415 points, 4 points apart;
        // a 2:1 image shows at 291 × 145, centred in its cell.
        const QList<QRectF> places = {{4.25, 139, 291, 145}, {299.75, 139, 291, 145},
                                      {4.25, 558, 291, 145}, {299.75, 558, 291, 145}};
        const QColor couleurs[] = {Qt::red, Qt::blue};
        for (int page = 0; page < 2; ++page) {
            // 1190 × 1684 is A4 at two pixels per point, which the lambda below converts to.
            const QImage rendu = document.render(page, QSize(1190, 1684));
            auto en = [&rendu](double x, double y) { return rendu.pixelColor(int(x * 2), int(y * 2)); };
            for (const QRectF &r : places) {
                const QPointF c = r.center();
                QVERIFY(proche(en(c.x(), c.y()), couleurs[page]));
                // The colour must reach within 1.5 points of each edge and stop within 1.5 points
                // outside it, which pins the drawn image to the expected rectangle.
                QVERIFY(proche(en(r.left() + 1.5, c.y()), couleurs[page]));
                QVERIFY(proche(en(r.right() - 1.5, c.y()), couleurs[page]));
                QVERIFY(proche(en(c.x(), r.top() + 1.5), couleurs[page]));
                QVERIFY(proche(en(c.x(), r.bottom() - 1.5), couleurs[page]));
                QVERIFY(proche(en(r.left() - 1.5, c.y()), Qt::white));
                QVERIFY(proche(en(r.right() + 1.5, c.y()), Qt::white));
                QVERIFY(proche(en(c.x(), r.top() - 1.5), Qt::white));
                QVERIFY(proche(en(c.x(), r.bottom() + 1.5), Qt::white));
            }
        }
    }

    void options_de_repartition()
    {
        QString erreur;
        // analyser returns an empty value on refusal, with a message in erreur; here the values
        // are checked directly.
        auto d = exportation::analyser({"--exporter-pdf", "x.pdf", "--par-feuille", "6", "a.png"}, &erreur);
        QVERIFY(d);
        QCOMPARE(d->par_feuille, 6);
        // Without --copies, copies stays 1.
        QCOMPARE(d->copies, 1);
        d = exportation::analyser({"--exporter-pdf", "x.pdf", "--copies", "4", "a.png"}, &erreur);
        // With --copies alone, par_feuille stays unset or zero.
        QVERIFY(d && !d->par_feuille);
        // Either order: the two cannot go together, and the message says why.
        const QList<QStringList> combinaisons = {
            {"--exporter-pdf", "x.pdf", "--copies", "2", "--par-feuille", "4", "a"},
            {"--exporter-pdf", "x.pdf", "--par-feuille", "4", "--copies", "2", "a"}};
        // The same message is produced whichever of the two options comes first.
        for (const QStringList &args : combinaisons) {
            QVERIFY(!exportation::analyser(args, &erreur));
            QCOMPARE(erreur, QString("--copies et --par-feuille ne se combinent pas : --copies répète une même page "
                                     "sur sa feuille, --par-feuille y met des pages différentes"));
        }
        const QString aide = exportation::usage();
        // The synopsis lists the accepted counts of each option, which are the ones the usage rows
        // test.
        QVERIFY(aide.contains("[--copies 1|2|4|8|16 | --par-feuille 1|2|4|6|9]"));
        QVERIFY(aide.contains("--par-feuille     met ce nombre de pages différentes sur chaque feuille"));
        QVERIFY(aide.contains("Ne se combine pas avec --copies"));
    }

    void quatre_par_feuille_de_neuf_photos()
    {
        // Real photographs: JPEGs, one colour each, wide, tall and ordinary among them.
        QStringList fichiers;
        QList<QSize> tailles;
        QList<QColor> couleurs;
        for (int i = 0; i < 9; ++i) {
            // The sizes cycle through 3:1 wide, 2:5 tall and 4:3 ordinary, so each fits its cell
            // differently.
            const QSize taille = i % 3 == 0 ? QSize(1200, 400) : i % 3 == 1 ? QSize(400, 1000) : QSize(800, 600);
            // Hues 40 degrees apart (0 to 320) keep the nine colours far apart under the colour
            // tolerance used here.
            const QColor couleur = QColor::fromHsv(i * 40, 255, 220);
            fichiers << image(QString("photo%1.jpg").arg(i), taille, couleur, "JPG");
            tailles << taille;
            couleurs << couleur;
        }
        const QString pdf = dossier_.filePath("quatre.pdf");
        // Nine photos at four per sheet make sheets of 4, 4 and 1.
        const Sortie s = lancer(QStringList{"--exporter-pdf", pdf, "--par-feuille", "4"} + fichiers);
        QCOMPARE(s.code, 0);
        // Standard error is no terminal here: no progress lines.
        QVERIFY2(s.erreurs.isEmpty(), qPrintable(s.erreurs));

        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 3);
        const QRectF feuille(0, 0, 595, 842);
        for (int i = 0; i < 9; ++i) {
            // Photo i is on sheet i / 4, in cell i % 4.
            const QSizeF page = document.pagePointSize(i / 4);
            QVERIFY(std::abs(page.width() - 595) < 1 && std::abs(page.height() - 842) < 1);
            // The expected rectangle is computed with the same repartition functions the program
            // uses, on a 595 × 842 sheet.
            const QRectF cellule = repartition::cellule(feuille, 4, i % 4);
            const QRectF r = repartition::ajuster(cellule, QSizeF(tailles[i]));
            // Fitted: it touches two opposite sides of its cell.
            QVERIFY(std::abs(r.width() - cellule.width()) < 0.01 || std::abs(r.height() - cellule.height()) < 0.01);
            // Rendered at two pixels per point, converted by the lambda below.
            const QImage rendu = document.render(i / 4, QSize(1190, 1684));
            auto en = [&rendu](double x, double y) { return rendu.pixelColor(int(x * 2), int(y * 2)); };
            const QPointF c = r.center();
            const QColor attendu = couleurs[i];
            QVERIFY2(proche(en(c.x(), c.y()), attendu), qPrintable(QString("photo %1").arg(i)));
            QVERIFY(proche(en(r.left() + 1.5, c.y()), attendu));
            QVERIFY(proche(en(r.right() - 1.5, c.y()), attendu));
            QVERIFY(proche(en(c.x(), r.top() + 1.5), attendu));
            QVERIFY(proche(en(c.x(), r.bottom() - 1.5), attendu));
            QVERIFY(proche(en(r.left() - 1.5, c.y()), Qt::white));
            QVERIFY(proche(en(r.right() + 1.5, c.y()), Qt::white));
            QVERIFY(proche(en(c.x(), r.top() - 1.5), Qt::white));
            QVERIFY(proche(en(c.x(), r.bottom() + 1.5), Qt::white));
        }
        // The last sheet holds one photo: the other three cells stay white.
        const QImage derniere = document.render(2, QSize(595, 842));
        for (int k = 1; k < 4; ++k) {
            const QPointF c = repartition::cellule(feuille, 4, k).center();
            QVERIFY(proche(derniere.pixelColor(c.toPoint()), Qt::white));
        }
    }

    void progression_sur_un_terminal_seulement()
    {
        // The lambda writes a whole sequence into a temporary file, with terminal forced on or
        // off, and returns what landed there: three reading steps, then finir, then one writing
        // step, then finir again.
        auto ecrit = [](bool terminal, int delai) {
            std::FILE *f = std::tmpfile();
            {
                // The inner block destroys the Progression before the file is read back, so
                // anything it writes at its end is included.
                exportation::Progression p(f, terminal, delai);
                for (int i = 1; i <= 3; ++i)
                    p.lecture(i, 3);
                p.finir();
                p.ecriture(2, 2);
                p.finir();
            }
            std::rewind(f);
            // Reads back up to 4096 bytes and trims the buffer to what fread returned.
            QByteArray texte(4096, '\0');
            texte.resize(qsizetype(std::fread(texte.data(), 1, texte.size(), f)));
            std::fclose(f);
            return QString::fromUtf8(texte);
        };
        const QString vu = ecrit(true, 0);
        // Each step starts with a carriage return so it overwrites the line before it.
        QVERIFY2(vu.contains("\rLecture 1 / 3"), qPrintable(vu));
        // finir ends the line with the ANSI erase-to-end-of-line sequence and a newline.
        QVERIFY(vu.contains("\rLecture 3 / 3\x1b[K\n"));
        QVERIFY(vu.endsWith("\rÉcriture 2 / 2 feuilles\x1b[K\n"));
        // Not a terminal, or a short export: nothing at all.
        QCOMPARE(ecrit(false, 0), QString());
        // With this delay, an export as short as this one writes nothing even on a terminal.
        QCOMPARE(ecrit(true, 60000), QString());

#ifdef Q_OS_UNIX
        // What counts as a terminal: a pseudo-terminal does, a file does not.
        const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(maitre >= 0);
        // grantpt and unlockpt must succeed before the slave's name from ptsname can be opened.
        QVERIFY(grantpt(maitre) == 0 && unlockpt(maitre) == 0);
        std::FILE *esclave = std::fopen(ptsname(maitre), "w");
        QVERIFY(esclave);
        QVERIFY(exportation::Progression::est_terminal(esclave));
        std::fclose(esclave);
        ::close(maitre);
#endif
        // A temporary file is an ordinary file and must not count as a terminal.
        std::FILE *fichier = std::tmpfile();
        QVERIFY(!exportation::Progression::est_terminal(fichier));
        std::fclose(fichier);
    }

    void export_des_pages()
    {
        const QString a = image("a.png", {40, 30}, Qt::green);
        const QString b = image("b.jpg", {20, 50}, Qt::yellow);
        // The output directory is two levels deep and does not exist yet: the export creates it.
        const QString sortie = dossier_.filePath("pages/sous");
        const Sortie s = lancer({"--exporter-pages", sortie, a, b});
        QCOMPARE(s.code, 0);
        QVERIFY(s.erreurs.isEmpty());
        QFile tsv(sortie + "/pages.tsv");
        QVERIFY(tsv.open(QIODevice::ReadOnly));
        // pages.tsv has one line per input, in order: the name, the full path, three fields of 1,
        // then the width and height in pixels.
        QCOMPARE(QString::fromUtf8(tsv.readAll()),
                 QString("a.png\t%1\t1\t1\t1\t40\t30\nb.jpg\t%2\t1\t1\t1\t20\t50\n").arg(a, b));
        // Pages are numbered on four digits from 0001; the second one keeps the 20 × 50 pixels of
        // b.jpg.
        QCOMPARE(QImage(sortie + "/0002.png").size(), QSize(20, 50));
    }

    // libpng complains on the standard error by itself: only our line may reach the terminal.
    void seul_notre_message_sur_la_sortie_d_erreur()
    {
        const QString png = dossier_.filePath("crc.png");
        // ImageMagick's convert makes a valid 20 × 20 red PNG that is damaged below.
        QCOMPARE(QProcess::execute("convert", {"-size", "20x20", "xc:red", png}), 0);
        QFile f(png);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray octets = f.readAll();
        // The 8-byte signature, the 4-byte chunk length, the 4-byte type and 13 bytes of header
        // data add up to 29, so byte 29 is the first byte of that CRC.
        octets[29] = char(octets[29] ^ 0xFF); // the IHDR chunk's CRC
        f.seek(0);
        f.write(octets);
        f.close();
        const Sortie s = lancer({"--exporter-pdf", dossier_.filePath("crc.pdf"), png});
        QCOMPARE(s.code, 1);
        // Exactly one line reaches standard error, and it is the program's own message.
        QCOMPARE(s.erreurs.count('\n'), 1);
        QVERIFY2(s.erreurs.startsWith(QString::fromUtf8("crc.png — image PNG endommagée ou tronquée")),
                 qPrintable(s.erreurs));
        QVERIFY2(!s.erreurs.contains("libpng"), qPrintable(s.erreurs));
    }
};

QTEST_MAIN(TstExportation)
#include "tst_exportation.moc"
