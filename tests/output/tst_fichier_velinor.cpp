/*
 * Checks the .velinor layout file: writing it with ecrire and enregistrer, and reading it back
 * with lire into sheets and elements whose originals are PNG stored as Base64 text. Helpers build
 * uniform or noisy images, hand-written JSON, and bare PNG headers that only claim a size.
 * Data-driven slots feed damaged, unusual, hostile or oversized files and compare the exact
 * ErreurLecture message. Others check round trips, that identical originals share one key, that
 * originals stay undecoded until the originaux::Cache is asked, the adjustable bounds in Limites,
 * and running out of memory through SansMemoire and PlafondMemoire. Files written by ecrire_brut
 * go into the shared temporary directory, and a reused name overwrites the earlier file.
 */
#include "import/erreurs.h"
#include "output/base64_rapide.h"
#include "output/fichier_velinor.h"
#include "originaux/cache_originaux.h"
#include "originaux/png_rapide.h"
#include "support/bruit.h"
#include "support/plafond_memoire.h"
#include "support/png_abime.h"

#include <QBuffer>
#include <QProcess>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using namespace fichier_velinor;

namespace {

// A uniform RGB32 picture; its colour is what most round trips compare.
QImage image(int w, int h, QColor couleur)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(couleur);
    return i;
}

// Pixels that PNG cannot squeeze: the text runs across several read blocks.
QImage bruit(int w, int h)
{
    return image_bruit(w, h);
}

// The Base64 text the layout writer gives an image.
QByteArray texte_ecrit(const QImage &i)
{
    return base64_rapide::encoder(png_rapide::ecrire(i));
}

// An image as Qt's own writer saves it, as older layouts hold them.
QByteArray png64(const QImage &i)
{
    // Encodes with Qt's own PNG writer into a memory buffer, then turns the bytes into padded
    // Base64 with no line breaks.
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG", 85);
    return png.toBase64();
}

// A PNG made of its signature and a header declaring `w` × `h` pixels, with a valid CRC:
// what a file can claim before a single pixel is read.
QByteArray entete_png(quint32 w, quint32 h)
{
    // The standard PNG CRC-32, computed bit by bit: starts from all ones, uses the reflected
    // polynomial 0xedb88320 and complements the result. 0u − (c & 1u) is all ones when the low bit
    // is set and zero otherwise, so the XOR needs no branch.
    auto crc32 = [](const QByteArray &d) {
        quint32 c = 0xffffffffu;
        for (const char octet : d) {
            c ^= uchar(octet);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Big-endian four bytes, as PNG lengths, sizes and CRCs are stored.
    auto grand = [](quint32 v) {
        const char octets[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(octets, 4);
    };
    // The header chunk's type, the two declared sides, and the five header bytes that follow them;
    // its CRC covers the type and the data.
    const QByteArray ihdr = "IHDR" + grand(w) + grand(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = "IDAT", iend = "IEND";
    // Signature, a length of 13 and the header with its CRC, then an IDAT and an IEND of length
    // zero, each with its own CRC: a well-formed chunk list with no pixel data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + grand(13) + ihdr + grand(crc32(ihdr)) + grand(0) + idat
        + grand(crc32(idat)) + grand(0) + iend + grand(crc32(iend));
}

// One item with x 1 and y 2, the given sides and the Base64 original. avant goes just after the
// opening brace, so the callers end it with ", ".
QByteArray element_json(const QByteArray &png, const QByteArray &avant = {}, int w = 4, int h = 4)
{
    return "{" + avant + "\"x\": 1, \"y\": 2, \"w\": " + QByteArray::number(w) + ", \"h\": "
        + QByteArray::number(h) + ", \"original\": \"" + png + "\"}";
}

// A device whose reading fails the way an exhausted memory does.
class SansMemoire : public QIODevice
{
public:
    // The device is opened at construction so that lire can start reading from it straight away.
    SansMemoire() { open(QIODevice::ReadOnly); }

protected:
    // Every read throws std::bad_alloc, as an allocation that fails inside the reader would.
    qint64 readData(char *, qint64) override { throw std::bad_alloc(); }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

class TstFichierVelinor : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // A layout in the JSON form (version 2), as the previous release saved it.
    static bool enregistrer_json(const QString &chemin, const QList<Feuille> &feuilles,
                                 const QList<ElementAEcrire> &elements)
    {
        // QSaveFile writes to a temporary file and replaces the destination only on commit.
        // Because of the short-circuit, commit is reached only after ecrire has succeeded;
        // otherwise the old file stays as it was.
        QSaveFile f(chemin);
        return f.open(QIODevice::WriteOnly) && ecrire(f, feuilles, elements) && f.commit();
    }

    // Writes the bytes as they are into the scratch directory and returns the path; it is how
    // damaged and handmade layouts are produced.
    QString ecrire_brut(const QString &nom, const QByteArray &contenu)
    {
        const QString chemin = dossier_.filePath(nom);
        QFile f(chemin);
        f.open(QIODevice::WriteOnly);
        f.write(contenu);
        return chemin;
    }

private slots:
    void extension_data()
    {
        QTest::addColumn<QString>("choisi");
        QTest::addColumn<QString>("attendu");
        // Only an exact lowercase ".velinor" suffix is kept: "mise.VELINOR" and "mise.pdf" both
        // get ".velinor" appended.
        QTest::newRow("sans") << "/d/mise" << "/d/mise.velinor";
        QTest::newRow("avec") << "/d/mise.velinor" << "/d/mise.velinor";
        QTest::newRow("capitales") << "/d/mise.VELINOR" << "/d/mise.VELINOR.velinor";
        QTest::newRow("autre") << "/d/mise.pdf" << "/d/mise.pdf.velinor";
    }
    void extension()
    {
        QFETCH(QString, choisi);
        QFETCH(QString, attendu);
        QCOMPARE(avec_extension(choisi), attendu);
    }

    void nom_propose_date()
    {
        // Zero-padded, as the PDF's name, so that the names sort by date.
        QCOMPARE(nom_propose(QDateTime(QDate(2026, 3, 4), QTime(9, 5))), QString("Velinor 2026-03-04 09h05.velinor"));
    }

    void reels_et_textes()
    {
        // reel writes a whole number with ".0" and any other number with enough digits to read
        // back the same double, as 0.30000000000000004 shows.
        QCOMPARE(reel(0), std::string("0.0"));
        QCOMPARE(reel(651), std::string("651.0"));
        QCOMPARE(reel(-12.5), std::string("-12.5"));
        QCOMPARE(reel(0.1 + 0.2), std::string("0.30000000000000004"));
        QCOMPARE(texte_ascii("C:\\Photos\\été \"1\"\n😀"),
                 std::string("\"C:\\\\Photos\\\\\\u00e9t\\u00e9 \\\"1\\\"\\n\\ud83d\\ude00\""));
    }

    void forme_exacte_du_fichier()
    {
        const QImage vignette = image(3, 2, Qt::red);
        const QImage original = image(6, 4, Qt::red);
        // The path carries a non-ASCII letter, which must come out escaped in the file.
        Origine o{"/home/zoé/doc.pdf", 2, 5, false};
        QBuffer sortie;
        sortie.open(QIODevice::WriteOnly);
        // The second sheet starts at 651 = 595 + 56.
        QVERIFY(ecrire(sortie, {{0, 0, 595, 842}, {651, 0, 595, 842}},
                       {{10.5, 20, vignette, original, o}, {-3, 7.25, vignette, original, std::nullopt}}));
        // The exact bytes: sheets as reals, element positions as reals, w and h as the thumbnail's
        // pixel size, pixmap and original as texte_ecrit gives them, and origine as an object or
        // null.
        const QByteArray attendu =
            "{\"version\": 2, \"sheets\": [{\"x\": 0.0, \"y\": 0.0, \"w\": 595.0, \"h\": 842.0}, "
            "{\"x\": 651.0, \"y\": 0.0, \"w\": 595.0, \"h\": 842.0}], \"items\": ["
            "{\"x\": 10.5, \"y\": 20.0, \"w\": 3, \"h\": 2, \"pixmap\": \"" + texte_ecrit(vignette)
            + "\", \"original\": \"" + texte_ecrit(original)
            + "\", \"origine\": {\"chemin\": \"/home/zo\\u00e9/doc.pdf\", \"page\": 2, \"pages\": 5, "
              "\"est_image\": false}}, "
              "{\"x\": -3.0, \"y\": 7.25, \"w\": 3, \"h\": 2, \"pixmap\": \"" + texte_ecrit(vignette)
            + "\", \"original\": \"" + texte_ecrit(original) + "\", \"origine\": null}]}";
        QCOMPARE(sortie.data(), attendu);
        // The whole file is ASCII on a single line.
        for (const char c : sortie.data())
            QVERIFY(uchar(c) < 0x80 && c != '\n');
    }

    void aller_retour()
    {
        QList<ElementAEcrire> elements;
        for (int i = 0; i < 12; ++i) {
            // Stretched thumbnails: the size written is the size shown, not the ratio.
            elements.append({i * 31.5, 100.0 - i, image(50 + i, 20, QColor(i * 20, 0, 0)),
                             image(400 + i, 300, QColor(i * 20, 0, 0)),
                             Origine{QString("/photos/p%1.JPG").arg(i), 1, 1, true}});
        }
        // Element 3 is written with no provenance and must read back with none.
        elements[3].origine.reset();
        const QString chemin = dossier_.filePath("aller.velinor");
        // Custom sheets of 100 × 150 mm: sides that are not whole points come back exactly.
        const double l = 100 * 72 / 25.4, h = 150 * 72 / 25.4;
        // The third sheet is turned, with width and height swapped, and starts two sheet widths
        // plus gaps along.
        QVERIFY(enregistrer(chemin, {{0, 0, l, h}, {l + 56, 0, l, h}, {2 * (l + 56), 0, h, l}}, elements));

        const MiseEnPage lu = lire(chemin);
        QCOMPARE(lu.feuilles.size(), 3);
        QCOMPARE(lu.feuilles[0].w, l);
        QCOMPARE(lu.feuilles[0].h, h);
        QCOMPARE(lu.feuilles[2].w, h);
        QCOMPARE(lu.feuilles[2].h, l);
        QCOMPARE(lu.elements.size(), 12);
        for (int i = 0; i < 12; ++i) {
            const ElementLu &e = lu.elements[i];
            QCOMPARE(e.x, i * 31.5);
            QCOMPARE(e.y, 100.0 - i);
            QCOMPARE(QSize(e.w, e.h), QSize(50 + i, 20));
            QCOMPARE(e.original.size(), QSize(400 + i, 300));
            // Each original keeps its own shade of red, i × 20, so elements cannot be mixed up.
            QCOMPARE(e.original.image().pixelColor(5, 5), QColor(i * 20, 0, 0));
            QCOMPARE(bool(e.origine), i != 3);
        }
        QCOMPARE(lu.elements[5].origine->chemin, QString("/photos/p5.JPG"));
        QVERIFY(lu.elements[5].origine->est_image);
    }

    void fichiers_anciens_et_vides()
    {
        const QByteArray png = png64(image(4, 4, Qt::blue));
        // A layout with no version and no sheets still opens; its single element keeps its
        // position and original.
        const MiseEnPage sans_feuilles = lire(ecrire_brut(
            "ancien.velinor", "{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \""
                                  + png + "\", \"origine\": {\"page\": 3}}]}"));
        QVERIFY(sans_feuilles.feuilles.isEmpty());
        QCOMPARE(sans_feuilles.elements.size(), 1);
        QVERIFY(!sans_feuilles.elements[0].origine); // no "chemin": no provenance
        const MiseEnPage vide = lire(ecrire_brut(
            "vide.velinor", "{\"version\": 2, \"sheets\": [{\"w\": 595, \"h\": 842}], \"items\": []}"));
        QVERIFY(vide.elements.isEmpty());
        // A provenance with a chemin but no page or pages reads as page 1 of 1.
        const MiseEnPage origine_sans_pages = lire(ecrire_brut(
            "o.velinor", "{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"" + png
                             + "\", \"origine\": {\"chemin\": \"/a/b.pdf\"}}]}"));
        QCOMPARE(origine_sans_pages.elements[0].origine->page, 1);
        QCOMPARE(origine_sans_pages.elements[0].origine->pages, 1);
    }

    void fichiers_abimes_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        const QByteArray png = png64(image(4, 4, Qt::blue));
        const QByteArray debut = "{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, ";
        // Each row is a layout that must be refused. Only the start of the message is checked
        // here; the messages slot checks full texts.
        QTest::newRow("pas du json") << QByteArray("PK\x03\x04 ceci est un zip");
        QTest::newRow("tableau") << QByteArray("[]");
        QTest::newRow("tronqué") << QByteArray(debut + "\"original\": \"" + png.left(10));
        // A thumbnail alone, without an original, is not enough.
        QTest::newRow("sans original") << QByteArray(debut + "\"pixmap\": \"" + png + "\"}]}");
        QTest::newRow("sans w") << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"h\": 4, \"original\": \"" + png + "\"}]}");
        QTest::newRow("sans y") << QByteArray("{\"items\": [{\"x\": 1, \"w\": 4, \"h\": 4, \"original\": \"" + png + "\"}]}");
        QTest::newRow("base64 faux") << QByteArray(debut + "\"original\": \"%%%***\"}]}");
        QTest::newRow("pas un png") << QByteArray(debut + "\"original\": \"" + QByteArray("GIF89a").toBase64() + "\"}]}");
        // A width of 10¹² pixels is refused even though the original itself is valid.
        QTest::newRow("taille géante") << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 1e12, \"h\": 4, \"original\": \"" + png + "\"}]}");
        // A sheet must give both sides.
        QTest::newRow("feuille sans h") << QByteArray("{\"sheets\": [{\"w\": 595}], \"items\": []}");
    }
    void fichiers_abimes()
    {
        QFETCH(QByteArray, contenu);
        const QString chemin = ecrire_brut("abime.velinor", contenu);
        // lire reports a damaged file by throwing ErreurLecture, never by returning an empty
        // layout.
        try {
            lire(chemin);
            QFAIL("a damaged layout must be refused");
        } catch (const ErreurLecture &e) {
            QVERIFY(e.message().startsWith("Ce fichier n'est pas une mise en page Velinor lisible"));
        }
    }

    void grande_image_aller_retour()
    {
        // The noise does not compress, so the stored text is over 3 MiB and runs across several
        // read blocks.
        const QImage original = bruit(1200, 900);
        const QString chemin = dossier_.filePath("bruit.velinor");
        QVERIFY(enregistrer(chemin, {{0, 0, 595, 842}},
                            {{1, 2, original.scaled(60, 45), original, std::nullopt},
                             {3, 4, image(10, 10, Qt::green), image(30, 30, Qt::green), std::nullopt}}));
        QVERIFY(QFileInfo(chemin).size() > 3 * (1 << 20));
        const MiseEnPage lu = lire(chemin);
        QCOMPARE(lu.elements.size(), 2);
        // The original must come back pixel for pixel; it is converted to RGB32 first, since the
        // format read back may differ from the one written.
        QCOMPARE(lu.elements[0].original.image().convertToFormat(QImage::Format_RGB32), original);
        QCOMPARE(lu.elements[1].original.image().pixelColor(29, 29), QColor(Qt::green));
    }

    // Files written by hand or by other tools: any member order, spaces and line
    // breaks between tokens, escapes inside the Base64 text, members unknown here.
    void formes_libres_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<int>("feuilles");
        const QByteArray png = png64(image(6, 4, Qt::blue));
        QByteArray echappe = png;
        echappe.replace("/", "\\/").replace("A", "\\u0041");
        // The members come in reverse order, including "version" last and a sheet given as h
        // before w.
        QTest::newRow("ordre inverse")
            << QByteArray("{\"items\": [{\"origine\": null, \"original\": \"" + png
                          + "\", \"h\": 4, \"w\": 6, \"y\": 2, \"x\": 1}], \"sheets\": [{\"h\": 842, \"w\": 595}], "
                            "\"version\": 2}")
            << 1;
        QTest::newRow("blancs et retours")
            << QByteArray("\n { \"version\" : 2 ,\n\t\"sheets\" : [ ] ,\r\n \"items\" :[ {\"x\":1,\"y\":2 ,\"w\" :6,"
                          "\"h\":4,\n\"original\"  :  \"" + png + "\"\n}\n] }\n")
            << 0;
        QTest::newRow("échappements") << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 6, \"h\": 4, \"original\": \""
                                                   + echappe + "\"}]}")
                                      << 0;
        // Unknown members hold nested arrays and objects, and strings containing brackets and
        // escaped quotes. They must be skipped without being mistaken for the end of an element or
        // of the file.
        QTest::newRow("membres inconnus")
            << QByteArray("{\"auteur\": {\"nom\": \"a]}\\\"b\", \"l\": [1, [2, {}], -3.5e2]}, \"items\": [{\"x\": 1, "
                          "\"y\": 2, \"note\": \"x\\\"}]\", \"w\": 6, \"h\": 4, \"pixmap\": \"\", \"original\": \""
                          + png + "\", \"vide\": [], \"oui\": true}], \"fin\": null}")
            << 0;
        // A pixmap that is an object rather than text is ignored, and the element is still read
        // from its original.
        QTest::newRow("pixmap non texte")
            << QByteArray("{\"sheets\": [{\"w\": 595, \"h\": 842}, {\"w\": 842, \"h\": 595}], \"items\": [{\"x\": 1, "
                          "\"y\": 2, \"w\": 6, \"h\": 4, \"pixmap\": {\"a\": 1}, \"original\": \"" + png + "\"}]}")
            << 2;
    }
    void formes_libres()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(int, feuilles);
        // The feuilles column gives how many sheets each row declares.
        const MiseEnPage lu = lire(ecrire_brut("libre.velinor", contenu));
        QCOMPARE(lu.feuilles.size(), feuilles);
        QCOMPARE(lu.elements.size(), 1);
        QCOMPARE(lu.elements[0].x, 1.0);
        QCOMPARE(lu.elements[0].y, 2.0);
        QCOMPARE(QSize(lu.elements[0].w, lu.elements[0].h), QSize(6, 4));
        QCOMPARE(lu.elements[0].original.size(), QSize(6, 4));
        // Pixel (5, 3) is the bottom-right corner of the 6 × 4 original.
        QCOMPARE(lu.elements[0].original.image().pixelColor(5, 3), QColor(Qt::blue));
    }

    // The message says what is wrong; a file that is not JSON throughout says so
    // before any fault of its elements.
    void messages_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("detail");
        const QByteArray png = png64(image(4, 4, Qt::blue));
        const QByteArray element = "{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"" + png + "\"}";
        const QString json = "ce n'est pas du JSON";
        // The first six rows are faults in the JSON itself, each reported as "not JSON" without a
        // position.
        QTest::newRow("vide") << QByteArray("") << json;
        QTest::newRow("suite après la fin") << QByteArray("{\"items\": [" + element + "]} x") << json;
        QTest::newRow("virgule manquante") << QByteArray("{\"items\": [" + element + " " + element + "]}") << json;
        QTest::newRow("échappement faux") << QByteArray("{\"items\": [], \"a\": \"\\q\"}") << json;
        QTest::newRow("texte non fermé") << QByteArray("{\"items\": [{\"x\": 1, \"original\": \"" + png) << json;
        // The first element lacks almost every member, but the text is cut short later, so the
        // JSON fault is what gets reported.
        QTest::newRow("élément faux puis tronqué")
            << QByteArray("{\"items\": [{\"x\": 1}, " + element) << json;
        // Elements are counted from 1; a value that is not an object is named by its rank alone.
        QTest::newRow("élément qui n'est pas un objet")
            << QByteArray("{\"items\": [" + element + ", 7]}") << "élément 2";
        QTest::newRow("original qui n'est pas un texte")
            << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": 5}]}")
            << "élément 1 : image d'origine manquante";
        QTest::newRow("h manquant au deuxième")
            << QByteArray("{\"items\": [" + element + ", {\"x\": 1, \"y\": 2, \"w\": 4, \"original\": \"" + png + "\"}]}")
            << "élément 2 : « h » manquant";
        // "AAAA" decodes to three bytes that are not a PNG, yet the missing members of element 2
        // are what gets reported, so the structure of every element is checked before any image is
        // decoded.
        QTest::newRow("faute d'élément avant image illisible")
            << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"AAAA\"}, {\"y\": 1}]}")
            << "élément 2 : image d'origine manquante";
        // An "=" in the middle of the Base64 text makes the original unreadable.
        QTest::newRow("égal au milieu")
            << QByteArray("{\"items\": [" + element + ", {\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"iV=BOR\"}]}")
            << "élément 2 : image d'origine illisible";
        // The text is cut before its padding and one extra character is added, so it no longer
        // decodes.
        QTest::newRow("base64 tronqué d'un caractère")
            << QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"" + png.left(png.indexOf('=') > 0 ? png.indexOf('=') : png.size()) + "A\"}]}")
            << "élément 1 : image d'origine illisible";
        // Sheets are checked before elements, even though here the items come first in the text
        // and element 1 is itself incomplete.
        QTest::newRow("feuille avant élément")
            << QByteArray("{\"items\": [{\"x\": 1}], \"sheets\": [{\"w\": 0, \"h\": 5}]}") << "feuille 1 : « w » invalide";
    }
    void messages()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, detail);
        try {
            lire(ecrire_brut("message.velinor", contenu));
            QFAIL("a damaged layout must be refused");
        } catch (const ErreurLecture &e) {
            // The full message is a fixed sentence with the detail in parentheses.
            QCOMPARE(e.message(), QString("Ce fichier n'est pas une mise en page Velinor lisible (%1).").arg(detail));
        }
    }

    // What a small file may ask for is bounded, and the refusal says why.
    void bornes_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("detail");
        const QByteArray png = png64(image(4, 4, Qt::blue));
        // 100001 sheets, one more than the count allowed by default.
        QByteArray trop_de_feuilles = "{\"sheets\": [";
        for (int i = 0; i < 100001; ++i)
            trop_de_feuilles += QByteArray(i ? ", " : "") + "{\"w\": 595, \"h\": 842}";
        // A side of 20001 is refused outright, while 20000 × 20000 passes the side check and is
        // then refused for its area.
        QTest::newRow("côté de 20001") << QByteArray("{\"items\": [" + element_json(png, {}, 20001, 4) + "]}")
                                       << "élément 1 : « w » invalide";
        QTest::newRow("aire démesurée") << QByteArray("{\"items\": [" + element_json(png, {}, 20000, 20000) + "]}")
                                        << "élément 1 : taille 20000 × 20000 démesurée";
        // A position of 10³⁰⁰ points is refused as lying outside the desk.
        QTest::newRow("position lointaine")
            << QByteArray("{\"items\": [{\"x\": 1e300, \"y\": 2, \"w\": 4, \"h\": 4, \"original\": \"" + png + "\"}]}")
            << "élément 1 : position hors du bureau";
        QTest::newRow("feuille géante") << QByteArray("{\"sheets\": [{\"w\": 1e9, \"h\": 5}], \"items\": []}")
                                        << "feuille 1 : « w » invalide";
        QTest::newRow("100001 feuilles") << QByteArray(trop_de_feuilles + "], \"items\": []}")
                                         << "plus de 100000 feuilles";
        // A single number of over 300000 digits goes past the 262144-byte bound on one value
        // before it is ever converted.
        QTest::newRow("nombre interminable")
            << QByteArray("{\"items\": [{\"x\": 1" + QByteArray(300000, '0') + ", \"y\": 2}]}")
            << "valeur de plus de 262144 octets";
        // The same bound on one value holds for a string, such as the path in a provenance.
        QTest::newRow("chemin interminable")
            << QByteArray("{\"items\": [" + element_json(png, "\"origine\": {\"chemin\": \"" + QByteArray(300000, 'a') + "\"}, ") + "]}")
            << "valeur de plus de 262144 octets";
        // 100 nested empty arrays are too deep, both in a member at the top of the file and inside
        // an element.
        QTest::newRow("imbrication") << QByteArray("{\"a\": " + QByteArray(100, '[') + QByteArray(100, ']') + ", \"items\": []}")
                                     << "imbrication trop profonde";
        QTest::newRow("imbrication dans un élément")
            << QByteArray("{\"items\": [" + element_json(png, "\"origine\": " + QByteArray(100, '[') + QByteArray(100, ']') + ", ") + "]}")
            << "imbrication trop profonde";
        // The original's header alone claims 20000 × 20000 pixels; it is refused from that claim,
        // before any pixel is decoded.
        QTest::newRow("original déclarant 400 mégapixels")
            << QByteArray("{\"items\": [" + element_json(entete_png(20000, 20000).toBase64()) + "]}")
            << "élément 1 : image PNG trop grande (20000 × 20000 pixels) : elle dépasse ce que Velinor peut charger en "
               "mémoire";
    }
    void bornes()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, detail);
        try {
            lire(ecrire_brut("borne.velinor", contenu));
            QFAIL("the file must be refused");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("Ce fichier n'est pas une mise en page Velinor lisible (%1).").arg(detail));
        }
    }

    // What the writer writes, the reader takes: a long document spread one page a sheet, each
    // page filling its sheet (more sheets, elements and display area than the old limits
    // allowed), reopens whole; thumbnails beyond the reading's budget wait for their elements.
    void long_document_rouvert()
    {
        // 1200 one-page sheets, 651 points apart, each with one element covering its page.
        const int n = 1200;
        QList<Feuille> feuilles;
        QList<ElementAEcrire> elements;
        for (int i = 0; i < n; ++i) {
            feuilles.append({i * 651.0, 0, 595, 842});
            // Each element is written with no thumbnail image, only a size to make it at (595 ×
            // 842), and a small 60 × 85 original coloured by i % 256.
            ElementAEcrire e{i * 651.0, 0, QImage(), Original(image(60, 85, QColor(i % 256, 90, 40))),
                             Origine{"/docs/long.pdf", i + 1, n, false}};
            e.vignette_a_faire = QSize(595, 842);
            elements.append(std::move(e));
        }
        const QString chemin = dossier_.filePath("long.velinor");
        QString erreur;
        QVERIFY2(enregistrer(chemin, feuilles, elements, &erreur), qPrintable(erreur));
        Limites peu_de_vignettes;
        // A thumbnail budget of exactly ten sheets' area, in square pixels.
        peu_de_vignettes.aire_vignettes = 10 * 595 * 842;
        for (const Limites &limites : {Limites(), peu_de_vignettes}) {
            const MiseEnPage lu = lire(chemin, limites);
            QCOMPARE(lu.feuilles.size(), n);
            QCOMPARE(lu.elements.size(), n);
            QCOMPARE(lu.elements.last().origine->page, n);
            const auto faites = std::count_if(lu.elements.begin(), lu.elements.end(),
                                              [](const ElementLu &e) { return !e.vignette.isNull(); });
            // The number of thumbnails made while reading is the budget divided by one thumbnail's
            // area (595 × 842 = 500990); the later elements keep a null thumbnail.
            QCOMPARE(faites, qint64(limites.aire_vignettes / (595 * 842)));
            // Element 3 has red 3, green 90, blue 40, which shows its original was kept in full.
            QCOMPARE(lu.elements[3].original.image().pixelColor(30, 40), QColor(3, 90, 40));
        }
    }

    // Numbers that no integer holds are refused before any conversion, wherever they stand.
    void nombres_hostiles_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("detail");
        const QByteArray png = png64(image(4, 4, Qt::blue));
        // Builds an element whose provenance has a chemin plus the member being tested.
        auto avec_origine = [&](const QByteArray &membre) {
            return QByteArray("{\"items\": [" + element_json(png, "\"origine\": {\"chemin\": \"/d/a.pdf\", " + membre + "}, ")
                              + "]}");
        };
        auto element = [&](const QByteArray &w, const QByteArray &h) {
            return QByteArray("{\"items\": [{\"x\": 1, \"y\": 2, \"w\": " + w + ", \"h\": " + h
                              + ", \"original\": \"" + png + "\"}]}");
        };
        auto feuille = [](const QByteArray &w) {
            return QByteArray("{\"sheets\": [{\"w\": " + w + ", \"h\": 842}], \"items\": []}");
        };
        // page and pages must be whole numbers from 1 that fit an int: too large, negative, zero,
        // fractional, quoted, boolean and array values are each refused.
        for (const QByteArray v : {"1e308", "-1e308", "2147483648", "4294967297", "18446744073709551616", "0",
                                   "-1", "1.5", "\"2\"", "true", "[]"}) {
            QTest::newRow("page " + v) << avec_origine("\"page\": " + v) << "élément 1 : « page » invalide";
            QTest::newRow("pages " + v) << avec_origine("\"page\": 1, \"pages\": " + v)
                                        << "élément 1 : « pages » invalide";
        }
        // Sides beyond an int, half a pixel and negative zero are refused, for elements and sheets
        // alike.
        for (const QByteArray v : {"1e308", "-1e308", "2147483648", "-2147483649", "0.5", "-0.0"}) {
            QTest::newRow("w " + v) << element(v, "4") << "élément 1 : « w » invalide";
            QTest::newRow("h " + v) << element("4", v) << "élément 1 : « h » invalide";
            QTest::newRow("feuille " + v) << feuille(v) << "feuille 1 : « w » invalide";
        }
        // A position at the limit of the double range is a position off the desk, not a failed
        // conversion.
        QTest::newRow("x 1e308") << QByteArray("{\"items\": [{\"x\": 1e308, \"y\": 2, \"w\": 4, \"h\": 4, "
                                               "\"original\": \"" + png + "\"}]}")
                                 << "élément 1 : position hors du bureau";
        QTest::newRow("y -1e308") << QByteArray("{\"items\": [{\"x\": 1, \"y\": -1e308, \"w\": 4, \"h\": 4, "
                                                "\"original\": \"" + png + "\"}]}")
                                  << "élément 1 : position hors du bureau";
    }
    void nombres_hostiles()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, detail);
        try {
            lire(ecrire_brut("hostile.velinor", contenu));
            QFAIL("the file must be refused");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("Ce fichier n'est pas une mise en page Velinor lisible (%1).").arg(detail));
        }
    }

    void limites_au_dela_des_entiers()
    {
        // Limits wider than an int: an element's size still has to fit one; a sheet's is a real.
        Limites larges;
        // These limits would allow a side of 10¹² and any area at all.
        larges.cote = 1e12;
        larges.aire_element = larges.aire_elements = std::numeric_limits<qint64>::max();
        const QByteArray png = png64(image(4, 4, Qt::blue));
        try {
            // 3e9 fits the widened side limit but not an int, which is what an element's size is
            // held in.
            lire(ecrire_brut("large.velinor", "{\"items\": [" + element_json(png, {}, 4, 4).replace("\"w\": 4", "\"w\": 3e9") + "]}"),
                 larges);
            QFAIL("the file must be refused");
        } catch (const ErreurLecture &e) {
            QVERIFY2(e.message().contains("(élément 1 : « w » invalide)"), qPrintable(e.message()));
        }
        // A sheet side is a real number, so 3e9 and 842.5 are both kept as they are.
        const MiseEnPage lu = lire(ecrire_brut("large.velinor", "{\"sheets\": [{\"w\": 3e9, \"h\": 842.5}], \"items\": []}"), larges);
        QCOMPARE(lu.feuilles.value(0).w, 3e9);
        QCOMPARE(lu.feuilles.value(0).h, 842.5);
    }

    void rangs_de_page_gardes()
    {
        // Whole ranks within range are kept; missing or null ones read as 1.
        const QByteArray png = png64(image(4, 4, Qt::blue));
        // Element 1 gives page at the int maximum and pages as the whole real 2.0e9; element 2
        // gives page as null.
        const MiseEnPage lu = lire(ecrire_brut(
            "rangs.velinor",
            "{\"items\": [" + element_json(png, "\"origine\": {\"chemin\": \"/d/a.pdf\", \"page\": 2147483647, \"pages\": 2.0e9}, ")
                + ", " + element_json(png, "\"origine\": {\"chemin\": \"/d/b.pdf\", \"page\": null}, ") + "]}"));
        QCOMPARE(lu.elements[0].origine->page, 2147483647);
        QCOMPARE(lu.elements[0].origine->pages, 2000000000);
        QCOMPARE(lu.elements[1].origine->page, 1);
        QCOMPARE(lu.elements[1].origine->pages, 1);
    }

    void bornes_reglables()
    {
        // Counts and budgets come from the limits given; the defaults let these through.
        const QByteArray un = png64(image(1000, 1000, Qt::red)), deux = png64(image(1000, 1000, Qt::green));
        // Three 1000 × 1000 elements, of which the first and the third carry the same Base64 text.
        const QByteArray trois = "{\"items\": [" + element_json(un) + ", " + element_json(deux) + ", "
            + element_json(un) + "]}";
        const QString chemin = ecrire_brut("trois.velinor", trois);
        // The default limits accept all three.
        QCOMPARE(lire(chemin).elements.size(), 3);
        // Returns the refusal message, or an empty string when the file opens.
        auto refus = [&](const Limites &limites) {
            try {
                lire(chemin, limites);
            } catch (const ErreurLecture &e) {
                return e.message();
            }
            return QString();
        };
        Limites deux_elements;
        deux_elements.elements = 2;
        QVERIFY(refus(deux_elements).contains("(plus de 2 éléments)"));
        // The budget counts the PNG bytes kept: the third element shares the first's original.
        const qint64 deux_png = QByteArray::fromBase64(un).size() + QByteArray::fromBase64(deux).size();
        Limites budget;
        budget.octets_originaux = deux_png - 1;
        // One byte below the two distinct PNGs is refused. The budget is stated in whole Mo, so it
        // shows as 0 here.
        QVERIFY(refus(budget).contains("(les images d'origine réunies pèsent plus de 0 Mo)"));
        budget.octets_originaux = deux_png;
        // Exactly the two distinct PNGs is allowed, so the third element, sharing the first's
        // text, adds nothing to the count.
        QCOMPARE(refus(budget), QString());
        // A text longer than the whole budget is refused while it streams, before it is decoded whole.
        budget.octets_originaux = QByteArray::fromBase64(un).size() / 2;
        QVERIFY(refus(budget).contains("(les images d'origine réunies pèsent plus de 0 Mo)"));
        Limites aire;
        // Each element is 4 × 4 = 16, so three make 48, one more than this budget.
        aire.aire_elements = 47;
        QVERIFY(refus(aire).contains("(les éléments réunis sont trop grands)"));
    }

    void longs_membres_inconnus_et_marque_d_ordre()
    {
        // Members that are not ours stream past whatever their length; a byte-order mark is accepted.
        const QByteArray png = png64(image(4, 4, Qt::blue));
        // The text starts with a UTF-8 byte-order mark. It has a 3 MiB unknown note and, inside
        // the element, a 1 MiB pixmap array and a 1 MiB comment. All of them are longer than the
        // 262144-byte bound on a value, yet they are skipped instead of refused.
        const QByteArray contenu = "\xEF\xBB\xBF{\"note\": \"" + QByteArray(3 << 20, 'n') + "\", \"items\": ["
            + element_json(png, "\"pixmap\": [\"" + QByteArray(1 << 20, 'p') + "\"], \"commentaire\": \""
                               + QByteArray(1 << 20, 'c') + "\", ")
            + "]}";
        const MiseEnPage lu = lire(ecrire_brut("long.velinor", contenu));
        QCOMPARE(lu.elements.size(), 1);
        QCOMPARE(lu.elements[0].original.image().pixelColor(3, 3), QColor(Qt::blue));
    }

    void memoire_epuisee_devient_un_message()
    {
        SansMemoire appareil;
        try {
            // The std::bad_alloc from the device reaches the caller as an ErreurLecture carrying
            // the memory message.
            lire(appareil);
            QFAIL("must fail");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("La mémoire manque pour ouvrir cette mise en page."));
        }
    }

    // Memory runs short inside a pool task, where QtConcurrent wraps what it throws:
    // the save still fails with its message, and the file it would replace is untouched.
    void memoire_epuisee_pendant_un_encodage()
    {
        const QString chemin = dossier_.filePath("memoire.velinor");
        const QImage petite = image(4, 4, Qt::red);
        // The first save starts the pool's threads before the cap is set.
        QVERIFY(enregistrer(chemin, {}, {{0, 0, petite, petite, std::nullopt}})); // the pool's threads exist now
        // Keeps the file's contents, which the failed save must leave as they are.
        const QByteArray avant = [&] {
            QFile f(chemin);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QImage grande = image(4000, 4000, Qt::darkGreen); // rows of 12 MB to filter, 48 MB in all
        QString erreur;
        bool ok;
        {
            // A 24 MiB cap, active only inside this block; the checks after it run without it.
            PlafondMemoire plafond(24 << 20);
            QVERIFY(plafond.actif());
            ok = enregistrer(chemin, {}, {{0, 0, petite, grande, std::nullopt}}, &erreur);
        }
        QVERIFY(!ok);
        // The message names the file being saved and ends with the cause on a line of its own.
        QCOMPARE(erreur, QString("L'enregistrement de « %1 » a échoué :\nla mémoire manque").arg(chemin));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), avant);
    }

    void memoire_epuisee_pendant_un_decodage()
    {
        // A few kilobytes of PNG that decode to 144 MB, decoded on the pool: more than
        // a thread's malloc heap (64 MiB), whose address space is reserved ahead and
        // could otherwise serve the picture under the cap.
        const QString chemin = dossier_.filePath("memoire_relue.velinor");
        // 6000 × 6000 RGB32 pixels decode to 144 MB, while the uniform colour keeps the PNG small.
        const QImage grande = image(6000, 6000, Qt::darkGreen);
        // Saved in the JSON form so that reading it back decodes the original.
        QVERIFY(enregistrer_json(chemin, {}, {{0, 0, image(4, 4, Qt::red), grande, std::nullopt}}));
        // Without a cap, the same file opens.
        QCOMPARE(lire(chemin).elements.size(), 1);
        // The pool frees that first picture only once its task is deleted: the
        // cap is measured after, or that freeing would loosen it.
        QThreadPool::globalInstance()->waitForDone();
        try {
            // The cap is set inside the try, so it ends before the catch compares the message.
            PlafondMemoire plafond(24 << 20);
            QVERIFY(plafond.actif());
            lire(chemin);
            QFAIL("must fail");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("La mémoire manque pour ouvrir cette mise en page."));
        }
    }

    void originaux_partages_ecrits_une_fois_relus_en_un()
    {
        // Sixteen copies of one original, as a grid leaves them, and one other picture.
        const QImage original = bruit(300, 200), autre = image(30, 30, Qt::green);
        QList<ElementAEcrire> elements;
        for (int i = 0; i < 16; ++i)
            elements.append({i * 10.0, 0, original.scaled(40 + i, 30), original, Origine{"/p/photo.jpg", 1, 1, true}});
        elements.append({0, 500, autre, autre, std::nullopt});
        const QString chemin = dossier_.filePath("grille.velinor");
        QVERIFY(enregistrer_json(chemin, {{0, 0, 595, 842}}, elements));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray texte = f.readAll();
        // Each element still carries the full text of the original.
        QCOMPARE(texte.count(texte_ecrit(original)), 16); // the Base64 text of each element, encoded once

        const MiseEnPage lu = lire(chemin);
        QCOMPARE(lu.elements.size(), 17);
        // On reading, the sixteen copies share one key; the different picture gets another.
        for (const ElementLu &e : lu.elements.mid(0, 16))
            QCOMPARE(e.original.cle(), lu.elements[0].original.cle());
        QVERIFY(lu.elements[16].original.cle() != lu.elements[0].original.cle());
        QCOMPARE(lu.elements[0].original.image().convertToFormat(QImage::Format_RGB32), original);
    }

    // An original read back holds its PNG, not its pixels: the cache decodes it
    // when asked. The first element of each original has its thumbnail made
    // while reading, and so has a later one of the same size; another size waits.
    void originaux_gardes_en_png_et_vignettes()
    {
        const QImage photo = bruit(600, 400), autre = image(300, 300, Qt::green);
        const QString chemin = dossier_.filePath("png_garde.velinor");
        QVERIFY(enregistrer_json(chemin, {{0, 0, 595, 842}},
                            {{0, 0, photo.scaled(60, 30), photo, Origine{"/p/a.jpg", 1, 1, true}},
                             {0, 50, photo.scaled(60, 30), photo, Origine{"/p/a.jpg", 1, 1, true}},
                             {0, 100, photo.scaled(90, 60), photo, Origine{"/p/a.jpg", 1, 1, true}},
                             {0, 200, autre.scaled(50, 50), autre, std::nullopt}}));
        // Resets the cache counters so that decodages counts only what this reading does.
        originaux::Cache::instance().remettre_compteurs();
        const MiseEnPage lu = lire(chemin);
        QCOMPARE(lu.elements.size(), 4);
        const Original &o = lu.elements[0].original;
        // Right after reading, the original is held as its PNG bytes and is not decoded.
        QVERIFY(!o.decode());
        // The bytes kept are exactly what png_rapide::ecrire made from the photo.
        QCOMPARE(o.octets_source(), qint64(png_rapide::ecrire(photo).size()));
        // Size and alpha are known from the PNG itself, without decoding it.
        QCOMPARE(o.size(), QSize(600, 400));
        QVERIFY(!o.hasAlphaChannel());
        QCOMPARE(o.origine()->chemin, QString("/p/a.jpg"));
        // Elements that share an original compare equal to it.
        QCOMPARE(lu.elements[1].original, o);
        QCOMPARE(lu.elements[2].original, o);
        QCOMPARE(originaux::Cache::instance().decodages(), 0); // reading put nothing in the cache

        QCOMPARE(lu.elements[0].vignette.size(), QSize(60, 30));
        // Element 1 asks for the same 60 × 30 size as element 0 and reuses its thumbnail, down to
        // the same cache key.
        QCOMPARE(lu.elements[1].vignette.cacheKey(), lu.elements[0].vignette.cacheKey());
        // Element 2 asks for 90 × 60 and gets no thumbnail while reading.
        QVERIFY(lu.elements[2].vignette.isNull());
        // A thumbnail is the original scaled to exactly the requested size, ignoring the aspect
        // ratio, with smooth filtering.
        QCOMPARE(lu.elements[0].vignette, photo.scaled(60, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QCOMPARE(lu.elements[3].vignette.pixelColor(10, 10), QColor(Qt::green));

        // Decoded on demand, as often as asked once let go, always the same pixels.
        QCOMPARE(o.image().convertToFormat(QImage::Format_RGB32), photo);
        // image() decodes the original and leaves it decoded in the cache.
        QVERIFY(o.decode());
        // Emptying the cache lets the decoded pixels go; the original goes back to holding only
        // its PNG.
        originaux::Cache::instance().vider();
        QVERIFY(!o.decode());
        // image_passagere decodes the same pixels without keeping them decoded.
        QCOMPARE(o.image_passagere().convertToFormat(QImage::Format_RGB32), photo);
        QVERIFY(!o.decode());
    }

    void meme_image_autre_provenance_reste_distincte()
    {
        const QImage original = image(8, 8, Qt::red);
        const QString chemin = dossier_.filePath("deux_sources.velinor");
        // Three copies of one picture: elements 0 and 2 come from the same path, element 1 from
        // another.
        QVERIFY(enregistrer_json(chemin, {}, {{0, 0, original, original, Origine{"/a.png", 1, 1, true}},
                                         {9, 0, original, original, Origine{"/b.png", 1, 1, true}},
                                         {18, 0, original, original, Origine{"/a.png", 1, 1, true}}}));
        const MiseEnPage lu = lire(chemin);
        // Originals share a key only when both their pixels and their provenance match.
        QCOMPARE(lu.elements[0].original.cle(), lu.elements[2].original.cle());
        QVERIFY(lu.elements[0].original.cle() != lu.elements[1].original.cle());
        QCOMPARE(lu.elements[1].origine->chemin, QString("/b.png"));
    }

    void ecrit_lisible_par_qt()
    {
        // The writer's PNGs, taken out of the file one by one and read by Qt's own reader.
        QImage alpha = bruit(120, 80).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < alpha.height(); ++y)
            for (int x = 0; x < alpha.width(); ++x)
                alpha.setPixelColor(x, y, QColor(x * 2, y * 3, 90, (x * y) % 256));
        // Opaque noise, straight and premultiplied alpha, eight-bit grey and a single pixel: each
        // is a different case for the PNG writer.
        const QList<QImage> originaux = {bruit(640, 480), alpha,
                                         alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                         bruit(50, 50).convertToFormat(QImage::Format_Grayscale8),
                                         image(1, 1, Qt::magenta)};
        QList<ElementAEcrire> elements;
        for (int i = 0; i < originaux.size(); ++i)
            elements.append({i * 10.0, 0, originaux[i].scaled(20, 10), originaux[i], std::nullopt});
        const QString chemin = dossier_.filePath("qt.velinor");
        QVERIFY(enregistrer_json(chemin, {{0, 0, 595, 842}}, elements));

        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // nlohmann::json reads the file independently of lire, so each original's Base64 text can
        // be taken out as it is.
        const auto json = nlohmann::json::parse(f.readAll().toStdString());
        const MiseEnPage lu = lire(chemin);
        QCOMPARE(lu.elements.size(), originaux.size());
        for (int i = 0; i < originaux.size(); ++i) {
            QImage par_qt;
            QVERIFY(par_qt.loadFromData(
                QByteArray::fromBase64(QByteArray::fromStdString(json["items"][i]["original"].get<std::string>())),
                "PNG"));
            // Qt's decoding of the writer's PNG must equal the source converted to whatever format
            // Qt chose.
            QCOMPARE(par_qt, originaux[i].convertToFormat(par_qt.format()));
            QCOMPARE(lu.elements[i].original.image().format(), par_qt.format());
            // lire must yield the same format and pixels as Qt's reader does.
            QCOMPARE(lu.elements[i].original.image(), par_qt);
        }
    }

    void originaux_d_autres_ecrivains_data()
    {
        QTest::addColumn<QStringList>("options");
        // ImageMagick convert options; %1 is replaced by the output path, and a prefix such as
        // PNG8: chooses the PNG variant to write.
        QTest::newRow("palette") << QStringList{"PNG8:%1"};
        QTest::newRow("gris") << QStringList{"-colorspace", "Gray", "-depth", "8", "PNG8:%1"};
        QTest::newRow("gris et alpha") << QStringList{"-colorspace", "Gray", "-define", "png:color-type=4", "%1"};
        QTest::newRow("RGB et ses métadonnées") << QStringList{"-alpha", "off", "PNG24:%1"};
        QTest::newRow("RGBA") << QStringList{"PNG32:%1"};
        QTest::newRow("16 bits") << QStringList{"PNG64:%1"};
        QTest::newRow("entrelacé") << QStringList{"-interlace", "PNG", "PNG32:%1"};
        // Marks pure green as transparent while keeping the output RGB, so the transparency is
        // carried separately from the colour channels.
        QTest::newRow("transparence d'une couleur")
            << QStringList{"-alpha", "off", "-transparent", "#00ff00", "-define", "png:color-type=2", "%1"};
    }

    void originaux_d_autres_ecrivains()
    {
        // Layouts whose originals other writers made open with the pixels Qt's reader gives.
        QFETCH(QStringList, options);
        // Row 0 is pure green, the colour made transparent above, and row 1 has an alpha that
        // rises along x.
        QImage source = bruit(90, 60).convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 90; ++x) {
            source.setPixelColor(x, 0, QColor(0, 255, 0));
            source.setPixelColor(x, 1, QColor(x, 10, 200, x * 2));
        }
        const QString entree = dossier_.filePath("source.png"), sortie = dossier_.filePath("autre.png");
        QVERIFY(source.save(entree));
        // Removing the old output keeps a failed conversion from leaving an earlier file behind to
        // be read.
        QFile::remove(sortie);
        QStringList arguments{entree};
        for (const QString &o : options)
            arguments << QString(o).replace("%1", sortie);
        QProcess convert;
        convert.start("convert", arguments);
        QVERIFY(convert.waitForFinished(60000));
        QCOMPARE(convert.exitCode(), 0);
        QFile f(sortie);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray png = f.readAll();
        const QImage avant = QImage::fromData(png, "PNG");
        QVERIFY(!avant.isNull());

        // A version 2 layout written by hand, with the other tool's PNG as its only original.
        const MiseEnPage lu = lire(ecrire_brut(
            "autre.velinor", "{\"version\": 2, \"sheets\": [], \"items\": [{\"x\": 0, \"y\": 0, \"w\": 90, \"h\": 60, "
                             "\"original\": \"" + png.toBase64() + "\", \"origine\": null}]}"));
        QCOMPARE(lu.elements[0].original.image().format(), avant.format());
        QCOMPARE(lu.elements[0].original.image(), avant);
    }

    void original_au_deflate_abime()
    {
        const QString chemin = dossier_.filePath("abime.velinor");
        QVERIFY(enregistrer_json(chemin, {{0, 0, 595, 842}},
                            {{0, 0, image(10, 10, Qt::red), image(10, 10, Qt::red), std::nullopt},
                             {0, 0, image(30, 20, Qt::blue), bruit(300, 200), std::nullopt}}));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray texte = f.readAll();
        f.close();
        // The noise is the same on each call, so its text can be found in the file, as the check
        // below confirms.
        const QByteArray avant = texte_ecrit(bruit(300, 200));
        QVERIFY(texte.contains(avant));
        // deflate_abime damages the PNG's compressed data; the damaged PNG replaces the second
        // element's original in the file.
        texte.replace(avant, deflate_abime(QByteArray::fromBase64(avant)).toBase64());
        try {
            lire(ecrire_brut("abime.velinor", texte));
            QFAIL("a damaged original must not open");
        } catch (const ErreurLecture &e) {
            // The damage is found when the original is decoded and is reported on element 2.
            QCOMPARE(e.message(), QString("Ce fichier n'est pas une mise en page Velinor lisible "
                                          "(élément 2 : image d'origine illisible)."));
        }
    }

    void chemin_qui_est_un_dossier()
    {
        QVERIFY(QDir(dossier_.path()).mkpath("dossier.velinor"));
        QString erreur;
        // Saving onto a path that is a directory fails with a message and leaves the directory
        // where it was.
        QVERIFY(!enregistrer(dossier_.filePath("dossier.velinor"), {}, {}, &erreur));
        QVERIFY(!erreur.isEmpty());
        QVERIFY(QFileInfo(dossier_.filePath("dossier.velinor")).isDir());
    }

    void dossier_absent()
    {
        QString erreur;
        // A missing parent directory is not created; the message starts with "Impossible
        // d'écrire".
        QVERIFY(!enregistrer(dossier_.filePath("absent/x.velinor"), {}, {}, &erreur));
        QVERIFY(erreur.startsWith("Impossible d'écrire"));
    }
};

QTEST_MAIN(TstFichierVelinor)
#include "tst_fichier_velinor.moc"
