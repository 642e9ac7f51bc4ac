/*
 * Tests the text and HTML reader: byte decoding, page count and size at render_dpi, the cap on the
 * total pixel budget, which files HTML may load, the early refusal of texts with too many pages,
 * and stopping on request. Each test starts at 300 dpi through init(), and several lower it to 96.
 * Files live in a temporary directory that is also HOME. Pages come from
 * lecture_texte::_load_text_doc or from aiguillage::charger, and their images are taken with
 * images_de.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/lecture_texte.h"
#include "import/rendu.h"
#include "support/arret.h"
#include "support/fichiers.h"

#include "support/pages.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts pixels darker than mid-gray, which shows whether a page holds text or is blank.
int pixels_sombres(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

class TstLectureTexte : public QObject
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
        // HOME in the temporary directory and then a reload, so config changes stay inside it.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    // Every test starts from 300 dpi, whatever the previous one left.
    void init() { config::ecrire("render_dpi", 300); }

    void encodages_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("attendu");
        // Each row pairs raw bytes with the text the decoder must return. UTF-8 is recognised,
        // other bytes are read as Windows-1252, or as ISO-8859-1 when the 0x81 byte is present,
        // and a leading byte-order mark selects UTF-16 in either byte order or UTF-8 and is
        // dropped from the text.
        QTest::newRow("UTF-8") << QByteArray("d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC") << QString::fromUtf8("déjà €");
        QTest::newRow("Windows-1252") << QByteArray("d\xE9j\xE0 \x80 \x9C") << QString::fromUtf8("déjà € œ");
        QTest::newRow("octet 0x81: ISO-8859-1") << QByteArray("caf\xE9 \x81 \x80") << QString("caf\u00E9 \u0081 \u0080");
        QTest::newRow("vide") << QByteArray() << QString();
        // Notepad's "Unicode" and "Unicode big endian", and UTF-8 with its mark.
        QTest::newRow("UTF-16 LE, marque") << QByteArray("\xFF\xFE\xC9\0l\0o\0\xEF\0s\0""e\0 \0\xAC\x20", 18)
                                           << QString::fromUtf8("Éloïse €");
        // As in the row above, the length 18 is passed because the bytes contain zeros that would
        // otherwise end the literal.
        QTest::newRow("UTF-16 BE, marque") << QByteArray("\xFE\xFF\0\xC9\0l\0o\0\xEF\0s\0""e\0 \x20\xAC", 18)
                                           << QString::fromUtf8("Éloïse €");
        QTest::newRow("UTF-8, marque") << QByteArray("\xEF\xBB\xBF\xC3\x89t\xC3\xA9") << QString::fromUtf8("Été");
    }

    void encodages()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, attendu);
        QCOMPARE(lecture_texte::decoder(octets), attendu);
    }

    void fichier_vide_une_page_blanche()
    {
        // An empty file still gives exactly one white A4 page, 2479 × 3508 at 300 dpi.
        const QList<QImage> pages = images_de(lecture_texte::_load_text_doc(ecrire("vide.txt", {}), ".txt"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), QSize(2479, 3508));
        QCOMPARE(pages[0].format(), QImage::Format_RGB32);
        QCOMPARE(pixels_sombres(pages[0].scaled(300, 424)), 0);
    }

    void trois_pages_a4()
    {
        config::ecrire("render_dpi", 96);
        QByteArray texte;
        int lignes = 0;
        QList<QImage> pages;
        // Lines until the layout spills onto a third page.
        while (pages.size() < 3 && lignes < 2000) {
            for (int i = 0; i < 20; ++i)
                texte += "Ligne " + QByteArray::number(++lignes) + " du texte\n";
            pages = images_de(lecture_texte::_load_text_doc(ecrire("long.txt", texte), ".txt"));
        }
        QCOMPARE(pages.size(), 3);
        for (const QImage &page : pages) {
            // A4 at 96 dpi: 595 × 96 / 72 = 793.3 and 842 × 96 / 72 = 1122.7, rounded to 793 ×
            // 1123.
            QCOMPARE(page.size(), QSize(793, 1123));
            QVERIFY(pixels_sombres(page) > 0);
        }
        // The same file at 300 dpi still gives three pages, so the page breaks do not depend on
        // the resolution; only the image size does.
        config::ecrire("render_dpi", 300);
        pages = images_de(lecture_texte::_load_text_doc(dossier_.filePath("long.txt"), ".txt"));
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[2].size(), QSize(2479, 3508));
    }

    void garde_du_document_sur_le_texte()
    {
        // Five A4 pages at 600 dpi are over the budget: 575 dpi for all.
        config::ecrire("render_dpi", 600);
        QByteArray texte;
        // Every paragraph except the first forces a page break before it, giving five pages.
        for (int i = 0; i < 5; ++i)
            texte += "<p style=\"page-break-before: " + QByteArray(i ? "always" : "auto") + "\">page "
                + QByteArray::number(i + 1) + "</p>";
        const QList<QImage> pages = images_de(lecture_texte::_load_text_doc(ecrire("cinq.html", texte), ".html"));
        QCOMPARE(pages.size(), 5);
        // 595 × 575 / 72 = 4751.7 and 842 × 575 / 72 = 6724.3, rounded to 4752 × 6724.
        for (const QImage &page : pages)
            QCOMPARE(page.size(), QSize(4752, 6724));
    }

    void html_mis_en_forme_avec_ses_images()
    {
        config::ecrire("render_dpi", 96);
        QImage carre(40, 40, QImage::Format_RGB32);
        carre.fill(Qt::red);
        QVERIFY(carre.save(dossier_.filePath("carre.png")));
        const QString html = ecrire("page.html", "<html><body><h1>Titre</h1><img src=\"carre.png\" width=\"40\" "
                                                 "height=\"40\"></body></html>");
        const QList<QImage> pages = images_de(aiguillage::charger(html));
        QCOMPARE(pages.size(), 1);
        int rouges = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                rouges += pages[0].pixel(x, y) == qRgb(255, 0, 0);
        // The 40 × 40 square covers 1600 pixels at 96 dpi; more than 1000 red pixels show the
        // picture was found beside the HTML file.
        QVERIFY2(rouges > 1000, qPrintable(QString::number(rouges)));
        // The same markup in a .txt file is shown as text, not laid out.
        const QList<QImage> brut = images_de(aiguillage::charger(ecrire("page.txt", "<h1>Titre</h1><img src=\"carre.png\">")));
        // With a .txt extension the markup is read as plain text, so no red picture is drawn near
        // the top-left corner.
        QCOMPARE(brut[0].pixel(20, 20), qRgb(255, 255, 255));
    }

    void html_sans_images_distantes()
    {
        config::ecrire("render_dpi", 96);
        QImage carre(40, 40, QImage::Format_RGB32);
        carre.fill(Qt::red);
        const QString absolu = QFileInfo(dossier_.filePath("carre2.png")).absoluteFilePath();
        QVERIFY(carre.save(absolu));
        const auto rouges = [](const QImage &page) {
            int n = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    n += page.pixel(x, y) == qRgb(255, 0, 0);
            return n;
        };
        const auto html = [](const QString &src) { return "<img src=\"" + src.toUtf8() + "\" width=\"40\" height=\"40\">"; };
        // The square named by its absolute local path is drawn; the share and file-with-host forms
        // of the same file below must draw nothing red.
        QVERIFY(rouges(lecture_texte::_load_text_doc(ecrire("local.html", html(absolu)), ".html")[0].image()) > 1000);
        // The same file named as a share ("//…", which this system also reads) is never asked for.
        QCOMPARE(rouges(lecture_texte::_load_text_doc(ecrire("partage.html", html("/" + absolu)), ".html")[0].image()), 0);
        QCOMPARE(rouges(lecture_texte::_load_text_doc(ecrire("hote.html", html("file://localhost" + absolu)), ".html")[0].image()), 0);
    }

    void html_ne_lit_que_des_fichiers_ordinaires()
    {
        // A device that never ends, a pipe nobody writes to, the standard input, and a
        // picture beyond 64 MB: none is read, and the page still comes out.
        config::ecrire("render_dpi", 96);
        const QString tube = dossier_.filePath("tube");
        // A named pipe nobody writes to: reading it would block forever.
        QCOMPARE(mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
        QImage carre(40, 40, QImage::Format_RGB32);
        carre.fill(Qt::red);
        const QString gros = dossier_.filePath("gros.png");
        QVERIFY(carre.save(gros));
        QFile grossi(gros);
        // 64 << 20 is 67108864 bytes, so one more byte puts the file just past 64 MB while it
        // stays a valid picture.
        QVERIFY(grossi.resize((qint64(64) << 20) + 1)); // a PNG decoder ignores what follows its end
        QVERIFY(!QImage(gros).isNull());
        const QString html = ecrire("pieges.html", "<html><head><link rel=\"stylesheet\" href=\"tube\"></head><body>"
                                                   "<img src=\"/dev/zero\" width=\"40\" height=\"40\">"
                                                   "<img src=\"tube\" width=\"40\" height=\"40\">"
                                                   "<img src=\"/dev/stdin\" width=\"40\" height=\"40\">"
                                                   "<img src=\"gros.png\" width=\"40\" height=\"40\">"
                                                   "<p>texte</p></body></html>");
        QList<QImage> pages;
        // Loaded on a thread so that a reader stuck on the pipe fails the test after 20 seconds
        // instead of hanging it.
        std::unique_ptr<QThread> fil(QThread::create([&] { pages = images_de(lecture_texte::_load_text_doc(html, ".html")); }));
        fil->start();
        const bool fini = fil->wait(20000);
        if (!fini) {
            // Let a reader blocked on the pipe go before failing.
            const int fd = ::open(QFile::encodeName(tube).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            fil->wait();
        }
        QVERIFY(fini);
        QCOMPARE(pages.size(), 1);
        int rouges = 0;
        // No red pixel across the top 600 × 300, where the pictures would be, while the paragraph
        // still leaves dark pixels.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 600; ++x)
                rouges += pages[0].pixel(x, y) == qRgb(255, 0, 0);
        QCOMPARE(rouges, 0);
        QVERIFY(pixels_sombres(pages[0]) > 0);
    }

    void texte_trop_long_refuse_vite_data()
    {
        QTest::addColumn<int>("lignes");
        QTest::addColumn<QString>("compte");
        // A 50 MB log: refused from its size, before any layout.
        QTest::newRow("journal de 50 Mo") << 620000 << "environ ";
        // Near the limit the estimate lets it through; the layout stops at the limit.
        QTest::newRow("un peu plus que la limite") << 40000 << QString("plus de %1").arg(rendu::pages_a4_max());
    }
    void texte_trop_long_refuse_vite()
    {
        QFETCH(int, lignes);
        QFETCH(QString, compte);
        QByteArray texte;
        // Each line is about 81 bytes, so 620000 lines make about 50 MB and 40000 about 3 MB.
        texte.reserve(lignes * 81);
        for (int i = 0; i < lignes; ++i)
            texte += "2024-05-02 12:00:00 INFO requête " + QByteArray::number(i).rightJustified(8, '0')
                + " traitée en 12 ms par le service de calcul\n";
        const QString chemin = ecrire("journal.txt", texte);
        // Freed before the load so that the test does not hold the text twice.
        texte.clear();
        QElapsedTimer montre;
        montre.start();
        QString message;
        try {
            lecture_texte::_load_text_doc(chemin, ".txt");
        } catch (const ErreurLecture &e) {
            message = e.message();
        }
        // Both rows must end within 5 seconds; if no ErreurLecture is raised, message stays empty
        // and the next check fails.
        QVERIFY2(montre.elapsed() < 5000, qPrintable(QString::number(montre.elapsed())));
        // The large log is refused from the estimate, hence "environ"; the text near the limit is
        // refused once the layout reaches rendu::pages_a4_max(), hence "plus de".
        QVERIFY2(message.startsWith("Ce document compte trop de pages pour être chargé d'un coup (" + compte),
                 qPrintable(message));
    }

    void estimation_proche_du_compte_reel_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("ext");
        QByteArray lignes, paragraphes, html;
        // Three shapes of text: many short lines, long paragraphs that wrap, and HTML with markup
        // and repeated spaces.
        for (int i = 0; i < 600; ++i)
            lignes += "ligne courte " + QByteArray::number(i) + "\n";
        for (int i = 0; i < 60; ++i)
            paragraphes += QByteArray("Un long paragraphe qui occupe plusieurs lignes une fois coupé à la largeur de la page. ")
                               .repeated(8)
                + "\n";
        for (int i = 0; i < 200; ++i)
            html += "<p>Paragraphe <b>numéro</b> " + QByteArray::number(i) + " avec   quelques mots.</p>";
        QTest::newRow("lignes courtes") << lignes << ".txt";
        QTest::newRow("longs paragraphes") << paragraphes << ".txt";
        QTest::newRow("HTML") << html << ".html";
    }
    void estimation_proche_du_compte_reel()
    {
        // The estimate that refuses a text before its layout stays near the real count,
        // so that no text within the limit is refused by it.
        QFETCH(QByteArray, contenu);
        QFETCH(QString, ext);
        config::ecrire("render_dpi", 96);
        const int reelles = int(lecture_texte::_load_text_doc(ecrire("estime" + ext, contenu), ext).size());
        const int estimees = lecture_texte::pages_estimees(QString::fromUtf8(contenu), ext == ".html");
        // The estimate must fall within 30 % of the real count: for 20 real pages, between 14 and
        // 26.
        QVERIFY2(estimees >= reelles * 0.7 && estimees <= reelles * 1.3,
                 qPrintable(QString("%1 estimées, %2 réelles").arg(estimees).arg(reelles)));
    }

    void fichier_absent_erreur_d_acces()
    {
        // A missing file is an access error, ErreurAcces, not an ErreurLecture.
        QVERIFY_THROWS_EXCEPTION(ErreurAcces, lecture_texte::_load_text_doc(dossier_.filePath("non.txt"), ".txt"));
    }

    void arret_demande_pendant_un_long_texte()
    {
        // About 300 pages: asked to stop, the reader ends within a page.
        QByteArray texte;
        for (int i = 0; i < 17000; ++i)
            texte += "ligne " + QByteArray::number(i) + "\n";
        const QString chemin = ecrire("long_texte.txt", texte);
        // The Arret result must show that the load finished, within a second of the stop, with the
        // interrupted-load message.
        const Arret arret = arreter_pendant([&] { lecture_texte::_load_text_doc(chemin, ".txt"); });
        QVERIFY(arret.fini);
        QVERIFY2(arret.ms < 1000, qPrintable(QString::number(arret.ms)));
        QCOMPARE(arret.message, QString("chargement interrompu"));
    }
};

QTEST_MAIN(TstLectureTexte)
#include "tst_lecture_texte.moc"
