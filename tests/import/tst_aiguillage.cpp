#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "support/fichiers.h"

#include "support/pages.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QtEndian>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {

quint32 crc32(const QByteArray &octets)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : octets) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

bool convertir(const QStringList &arguments)
{
    return QProcess::execute("convert", arguments) == 0;
}

QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pixels that differ by more than `seuil` in grey between two images of one size.
int differences(const QImage &a, const QImage &b, int seuil = 64)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > seuil;
    return n;
}

} // namespace

class TstAiguillage : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        return ecrire_fichier(dossier_, nom, contenu);
    }

    QString image(const QString &nom, const char *format)
    {
        QImage i(30, 20, QImage::Format_ARGB32);
        i.fill(QColor(0, 0, 0, 128));
        i.save(dossier_.filePath(nom), format);
        return dossier_.filePath(nom);
    }

    QString pdf(const QString &nom, int pages)
    {
        QPdfWriter ecrivain(dossier_.filePath(nom));
        ecrivain.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&ecrivain);
        for (int i = 1; i < pages; ++i)
            ecrivain.newPage();
        return dossier_.filePath(nom);
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        // The unknown-format reader asks for the printer: never the machine's own CUPS nor data folder.
        qputenv("CUPS_SERVER", dossier_.filePath("pas_de_cups.sock").toLocal8Bit());
        qputenv("XDG_DATA_HOME", dossier_.filePath("donnees").toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 96);
    }

    void chaque_famille_sur_un_fil_de_chargement_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("taille");
        const QSize a4(793, 1123);
        QTest::newRow("PDF") << pdf("deux.pdf", 2) << 2 << a4;
        QTest::newRow("PDF, extension en capitales") << pdf("TROIS.PDF", 3) << 3 << a4;
        QTest::newRow("texte") << ecrire("note.txt", "Bonjour") << 1 << a4;
        QTest::newRow("HTML") << ecrire("page.html", "<h1>Bonjour</h1>") << 1 << a4;
        QTest::newRow("SVG") << ecrire("d.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"72\" "
                                                "height=\"36\"><rect width=\"72\" height=\"36\"/></svg>")
                             << 1 << QSize(96, 48);
        QTest::newRow("BMP par la bibliothèque d'images") << image("IMAGE.BMP", "BMP") << 1 << QSize(30, 20);
        QTest::newRow("PNG par Qt") << image("i.png", "PNG") << 1 << QSize(30, 20);
        QTest::newRow("sans extension") << image("sans_extension", "PNG") << 1 << QSize(30, 20);
    }

    void chaque_famille_sur_un_fil_de_chargement()
    {
        QFETCH(QString, chemin);
        QFETCH(int, pages);
        QFETCH(QSize, taille);
        QTest::failOnWarning(QRegularExpression("thread", QRegularExpression::CaseInsensitiveOption));
        const QList<QImage> resultat = images_de(QtConcurrent::run([chemin] { return aiguillage::charger(chemin); }).result());
        QCOMPARE(resultat.size(), pages);
        for (const QImage &page : resultat) {
            QCOMPARE(page.size(), taille);
            QVERIFY(!page.hasAlphaChannel());
        }
    }

    // Every refusal a user can meet names its cause in French; no library's
    // English and no advice that cannot help.
    void refus_nomment_leur_cause_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("PNG vide") << "vide.png" << "le fichier est vide";
        QTest::newRow("sans extension, vide") << "vide" << "le fichier est vide";
        QTest::newRow("PDF vide") << "vide.pdf" << "Le fichier est vide.";
        QTest::newRow("page web nommée .pdf") << "page.pdf" << "n'est pas un PDF";
        QTest::newRow("PDF sans page") << "sans_page.pdf" << "aucune page";
        QTest::newRow("PDF tronqué") << "tronque.pdf" << "endommagé";
        QTest::newRow("GIF abîmé") << "abime.gif" << "image GIF endommagée ou tronquée";
        QTest::newRow("BMP de profondeur inconnue") << "profondeur.bmp" << "image BMP d'une variante non prise en charge";
        QTest::newRow("BMP de taille nulle") << "nul.bmp" << "image BMP endommagée";
        QTest::newRow("TIFF, FillOrder faux") << "remplissage.tif" << "image TIFF endommagée";
        QTest::newRow("TIFF tronqué") << "tronque.tif" << "image TIFF endommagée ou tronquée";
        QTest::newRow("PNG géant") << "geant.png" << "image PNG trop grande (100000 × 100000 pixels)";
        QTest::newRow("PNG aux données abîmées") << "donnees.png" << "image PNG endommagée ou tronquée";
        QTest::newRow("TGA abîmé") << "abime.tga" << "image TGA endommagée";
        QTest::newRow("TGA tronqué") << "tronque.tga" << "image TGA endommagée ou tronquée";
    }

    void refus_nomment_leur_cause()
    {
        QFETCH(QString, nom);
        QFETCH(QString, attendu);
        const QString fichier = dossier_.filePath(nom);
        const QString source = dossier_.filePath("source.png");
        QVERIFY(convertir({"-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 20,15", source}));
        const auto par_convert = [&](const QString &vers, const QStringList &options = {}) {
            const QString chemin = dossier_.filePath("entier_" + nom);
            QVERIFY(convertir(QStringList{source} + options + QStringList{vers + ":" + chemin}));
        };
        const QString entier = dossier_.filePath("entier_" + nom);
        QByteArray octets;
        if (nom.startsWith("vide")) {
        } else if (nom == "page.pdf") {
            octets = "<!DOCTYPE html>\n<html><head><title>Facture</title></head><body>Facture</body></html>\n";
        } else if (nom == "sans_page.pdf") {
            QCOMPARE(QProcess::execute("qpdf", {"--empty", entier}), 0);
            octets = lire(entier);
        } else if (nom == "tronque.pdf") {
            QCOMPARE(QProcess::execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                              "-sOutputFile=" + entier, "-c", "0 0 50 50 rectfill showpage"}),
                     0);
            octets = lire(entier);
            octets.truncate(octets.size() / 3);
        } else if (nom == "abime.gif") {
            par_convert("gif", {"-colors", "16"});
            octets = lire(entier);
            const qsizetype image = octets.indexOf('\x2c', 13);
            for (qsizetype i = image + 12; i < std::min(octets.size() - 2, image + 40); ++i)
                octets[i] = char(0xFF);
        } else if (nom.endsWith(".bmp")) {
            par_convert("bmp3");
            octets = lire(entier);
            if (nom == "profondeur.bmp")
                qToLittleEndian<quint16>(7, octets.data() + 28);
            else
                qToLittleEndian<quint32>(0, octets.data() + 18);
        } else if (nom.endsWith(".tif")) {
            par_convert("tiff", {"-compress", "none"});
            octets = lire(entier);
            const quint32 ifd = qFromLittleEndian<quint32>(octets.constData() + 4);
            if (nom == "tronque.tif") {
                octets.truncate(ifd + 1);
            } else {
                const quint16 n = qFromLittleEndian<quint16>(octets.constData() + ifd);
                for (int i = 0; i < n; ++i)
                    if (qFromLittleEndian<quint16>(octets.constData() + ifd + 2 + 12 * i) == 266) // FillOrder
                        qToLittleEndian<quint16>(65282, octets.data() + ifd + 2 + 12 * i + 8);
            }
        } else if (nom == "geant.png") {
            par_convert("png");
            octets = lire(entier);
            qToBigEndian<quint32>(100000, octets.data() + 16);
            qToBigEndian<quint32>(100000, octets.data() + 20);
            qToBigEndian<quint32>(crc32(octets.mid(12, 17)), octets.data() + 29);
        } else if (nom == "donnees.png") {
            par_convert("png");
            octets = lire(entier);
            const qsizetype idat = octets.indexOf("IDAT");
            const auto n = qsizetype(qFromBigEndian<quint32>(octets.constData() + idat - 4));
            octets.truncate(idat + 4 + n / 2); // cut inside its image data
        } else if (nom == "abime.tga") {
            par_convert("tga");
            octets = lire(entier);
            octets[2] = char(99); // no such image type
        } else if (nom == "tronque.tga") {
            par_convert("tga", {"-compress", "none", "-type", "TrueColor"});
            octets = lire(entier);
            QCOMPARE(int(octets[2]), 2); // uncompressed true colour, which Qt reads
            octets.truncate(18 + 40 * 30 * 3 / 2);
        }
        ecrire(nom, octets);
        try {
            aiguillage::charger(fichier);
            QFAIL("lu");
        } catch (const ErreurLecture &e) {
            QVERIFY2(e.message().contains(attendu), qPrintable(e.message()));
            static const QRegularExpression anglais(
                "image data|invalid|exceeds|improper|Bad value|Can not|unsupported|corrupt|directory|"
                "limit|Essayez une résolution", QRegularExpression::CaseInsensitiveOption);
            QVERIFY2(!anglais.match(e.message()).hasMatch(), qPrintable(e.message()));
        }
    }

    // Pictures Qt recognises but reads wrongly or not at all: the image
    // library reads them as the program that made them shows them.
    void images_que_qt_lit_mal_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("PBM en texte 500 × 375") << "texte.pbm";
        QTest::newRow("PNG 16 bits à couleur transparente") << "t16.png";
        QTest::newRow("XBM X10 (pbmtoxbm -x10)") << "x10.xbm";
    }

    void images_que_qt_lit_mal()
    {
        QFETCH(QString, nom);
        const QString fichier = dossier_.filePath(nom);
        const QString reference = dossier_.filePath("reference_" + nom + ".png");
        if (nom == "texte.pbm") {
            QVERIFY(convertir({"-size", "500x375", "xc:white", "-fill", "black", "-draw", "circle 250,187 250,50",
                               "-compress", "none", fichier}));
            QVERIFY(lire(fichier).startsWith("P1"));
        } else if (nom == "t16.png") {
            QVERIFY(convertir({"-size", "40x20", "xc:#102030", "-fill", "#FF0000", "-draw", "rectangle 0,0 19,19",
                               "-depth", "16", "-transparent", "#FF0000", "png48:" + fichier}));
            const QByteArray png = lire(fichier);
            QVERIFY(png.contains("tRNS") && png[24] == 16 && png[25] == 2); // 16-bit RGB
        } else {
            const QString pbm = dossier_.filePath("x10.pbm");
            QVERIFY(convertir({"-size", "37x21", "xc:white", "-fill", "black", "-draw", "polygon 0,0 36,10 5,20",
                               pbm}));
            QProcess p;
            p.setStandardInputFile(pbm);
            p.setStandardOutputFile(fichier);
            p.start("pbmtoxbm", {"-x10"});
            if (!p.waitForStarted())
                QSKIP("pbmtoxbm (netpbm) absent");
            QVERIFY(p.waitForFinished());
            QVERIFY(lire(fichier).contains("static short"));
            QVERIFY(convertir({pbm, reference})); // what the picture is, drawn by ImageMagick
        }
        if (nom != "x10.xbm")
            QVERIFY(convertir({fichier, "-background", "white", "-flatten", "png24:" + reference}));
        const QList<QImage> pages = images_de(aiguillage::charger(fichier));
        QCOMPARE(pages.size(), 1);
        const QImage attendue = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pages[0].size(), attendue.size());
        QCOMPARE(differences(pages[0], attendue, 8), 0);
    }

    void html_sous_toutes_ses_extensions_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow(".htm") << "page.htm";
        QTest::newRow(".xhtml") << "page.xhtml";
    }

    // Read as HTML like a .html page: one A4 page, its markup laid out, not shown.
    void html_sous_toutes_ses_extensions()
    {
        QFETCH(QString, nom);
        const QByteArray page = "<html><head><title>Titre</title></head><body><h1>Bonjour</h1></body></html>";
        const QString html = ecrire("modele.html", page);
        const QList<QImage> attendu = images_de(aiguillage::charger(html));
        aiguillage::Contexte contexte;
        contexte.sans_questions = true;
        const QList<QImage> lu = images_de(aiguillage::charger(ecrire(nom, page), contexte));
        QCOMPARE(lu.size(), 1);
        QCOMPARE(lu[0], attendu[0]);
    }

    void format_inconnu()
    {
        // Zero bytes in its head: not a document, so LibreOffice never sees it.
        format_inconnu::Inconnus inconnus;
        aiguillage::Contexte contexte;
        contexte.format_inconnu = &inconnus;
        const QString chemin = ecrire("x.abc", QByteArray("\0\1rien de connu", 15));
        try {
            aiguillage::charger(chemin, contexte);
            QFAIL("lu");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), DEJA_DIT);
        }
        QCOMPARE(inconnus.prendre(), QStringList{chemin});
    }
};

QTEST_MAIN(TstAiguillage)
#include "tst_aiguillage.moc"
