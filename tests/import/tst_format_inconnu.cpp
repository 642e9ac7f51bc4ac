/*
 * Tests how the import dispatcher treats files whose type only their content can tell, and the
 * dialog it shows for files it cannot read. Each load goes through aiguillage::charger with an
 * Inconnus flag placed in its context. Images decoded by content must leave the flag empty, while
 * unknown binaries are recorded in it and fail with DEJA_DIT. Other tests check the dialog's size
 * and margins against the message font size and the printer state, the lines naming the files, and
 * the install button driving the imprimante() hooks. initTestCase moves folders and HOME into the
 * temporary directory, and init resets the settings and the printer hook before each test, because
 * several tests replace both.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/format_inconnu.h"
#include "chrome/barre_titre.h"
#include "support/dossiers.h"
#include "support/pilote.h"
#include "support/programmes.h"
#include "support/reglages.h"

#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace format_inconnu;

class TstFormatInconnu : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // Writes raw bytes under the temporary directory and returns the file's full path; the tests
    // then judge the file only by loading it.
    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(dossier_.filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(contenu);
        return f.fileName();
    }

    // A picture written by ImageMagick in `format`, under the name `nom`.
    QString image(const QString &nom, const QString &format, const QStringList &options = {})
    {
        const QString chemin = dossier_.filePath(nom);
        QProcess p;
        // The picture is always a 20 × 10 red canvas. Extra options go before the output spec, and
        // the "format:" prefix picks the encoder, so a name ending in ".bin", or with no extension
        // at all, still gets the wanted format.
        p.start("/usr/bin/convert", QStringList{"-size", "20x10", "xc:red"} + options + QStringList{format + ":" + chemin});
        p.waitForFinished(60000);
        // An empty path on failure lets the data rows be built anyway; the test function checks
        // for emptiness first, so a missing encoder fails on a clear assertion.
        return p.exitCode() == 0 ? chemin : QString();
    }

    // Fails to read unless the content decides: a failure names the flag, "" means read.
    static QString charger(const QString &chemin, Inconnus *drapeau, int *pages = nullptr)
    {
        // The flag travels in the context so the dispatcher can record unknown paths there; the
        // tests read it back with vide() and prendre().
        aiguillage::Contexte c;
        c.format_inconnu = drapeau;
        try {
            const Resultat r = aiguillage::charger(chemin, c);
            // The page count is the number of entries in the result, and it is only written when
            // the caller asked for it.
            if (pages)
                *pages = int(r.size());
            return {};
        } catch (const ErreurLecture &e) {
            return e.message();
        }
    }

private slots:
    void initTestCase()
    {
        // Folders and HOME point into the temporary directory before any settings are written, so
        // nothing reaches the real user's files.
        isoler_dossiers(dossier_.path());
        qputenv("HOME", dossier_.path().toLocal8Bit());
        poser_reglages(R"({"render_dpi": 96})");
    }

    void init()
    {
        // Each test starts at 96 dpi with no printer installed, because the dialog tests replace
        // both the settings and the printer hook.
        poser_reglages(R"({"render_dpi": 96})");
        imprimante().installee = [] { return false; };
    }

    void images_lues_par_leur_contenu_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::newRow("TGA") << image("a.tga", "tga");
        QTest::newRow("PBM en clair") << image("b.pbm", "pbm", {"-compress", "none"});
        QTest::newRow("AVIF") << image("c.avif", "avif");
        QTest::newRow("PCX") << image("d.pcx", "pcx");
        QTest::newRow("JPEG 2000") << image("e.jp2", "jp2");
        // A PSD saved under .bin and a PCX with no extension show that only the content decides,
        // never the name.
        QTest::newRow("Photoshop sous .bin") << image("f.bin", "psd");
        QTest::newRow("PCX sans extension") << image("g", "pcx");
    }

    void images_lues_par_leur_contenu()
    {
        QFETCH(QString, chemin);
        // An empty path means ImageMagick could not write that format here (see image()).
        QVERIFY(!chemin.isEmpty());
        Inconnus drapeau;
        int pages = 0;
        // The read must succeed, give exactly one page, and record nothing as unknown.
        QCOMPARE(charger(chemin, &drapeau, &pages), QString());
        QCOMPARE(pages, 1);
        QVERIFY(drapeau.vide());
    }

    void une_video_n_est_lue_que_par_sa_tete()
    {
        // 600 MB of a format nobody knows: only its head is read to tell so.
        const QString video = dossier_.filePath("film.vid");
        {
            QFile f(video);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Only these eight header bytes are real data; the resize below leaves the rest of the
            // 600 MB as a hole.
            f.write(QByteArray("\x1A\x45\xDF\xA3\0\0\0\0", 8));
            QVERIFY(f.resize(qint64(600) << 20)); // sparse: costs no disk
        }
        // Peak resident memory is sampled before and after the load; growth under 100 MB shows the
        // file was never read whole.
        rusage avant = {}, apres = {};
        getrusage(RUSAGE_SELF, &avant);
        Inconnus drapeau;
        QCOMPARE(charger(video, &drapeau), DEJA_DIT);
        // prendre() returns the recorded paths and empties the flag, as the vide() check right
        // after shows.
        QCOMPARE(drapeau.prendre(), QStringList{video});
        QVERIFY(drapeau.vide());
        getrusage(RUSAGE_SELF, &apres);
        // On Linux ru_maxrss counts kilobytes, so dividing by 1024 gives megabytes.
        const long mo = (apres.ru_maxrss - avant.ru_maxrss) / 1024;
        QVERIFY2(mo < 100, qPrintable(QString::number(mo)));
        // image_par_sa_tete judges by the head alone: it refuses the video head and accepts a PSD
        // stored as .bin.
        QVERIFY(!image_par_sa_tete(video));
        QVERIFY(image_par_sa_tete(image("h.bin", "psd")));
    }

    void texte_par_libreoffice_binaire_jamais()
    {
        // A LibreOffice that notes each call and writes a one-page PDF.
        QPdfWriter pdf(dossier_.filePath("modele.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter(&pdf).drawText(100, 100, "x");
        const QString appels = dossier_.filePath("appels.txt");
        // The fake program appends its seventh argument, the input file, to appels.txt, then
        // copies the model PDF into the folder given as its sixth argument, named after the input
        // without its extension.
        const QString soffice = faux_programme(
            dossier_.filePath("lo"), "soffice",
            QString("echo \"$7\" >> '%1'\ncp '%2' \"$6/$(basename \"${7%.*}\").pdf\"\n")
                .arg(appels, dossier_.filePath("modele.pdf")).toUtf8());
        // Registering the fake under "libreoffice" makes the dispatcher run it in place of any
        // installed converter.
        convertisseurs::retenir("libreoffice", soffice);

        Inconnus drapeau;
        int pages = 0;
        const QString log = ecrire("journal.log", "12:00 démarrage\n12:01 fin\n");
        // A plain-text log goes through the converter and comes back as the model's single page.
        QCOMPARE(charger(log, &drapeau, &pages), QString());
        QCOMPARE(pages, 1);
        QVERIFY(drapeau.vide());

        QFile vrai("/bin/true");
        QVERIFY(vrai.open(QIODevice::ReadOnly));
        // A copy of /bin/true named .exe is a real binary: it must be recorded as unknown without
        // ever reaching the converter.
        const QString exe = ecrire("outil.exe", vrai.readAll());
        QCOMPARE(charger(exe, &drapeau), DEJA_DIT);
        QCOMPARE(drapeau.prendre(), QStringList{exe});
        QFile f(appels);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The call log holds only the text file's path, so the binary was never handed to the
        // converter.
        QCOMPARE(QString::fromUtf8(f.readAll()), log + "\n");
        // No working directory matching velinor_lo_* may be left in the system temporary folder
        // after the conversions.
        QCOMPARE(QDir::temp().entryList({"velinor_lo_*"}, QDir::Dirs), QStringList());
    }

    void dialogue_selon_l_imprimante_data()
    {
        QTest::addColumn<bool>("installee");
        QTest::addColumn<int>("taille");
        QTest::addColumn<int>("largeur");
        // The widths grow by 30 pixels per point: 560 at 10 pt, 680 at 14 pt, and 980 at the 24 pt
        // cap.
        QTest::newRow("sans imprimante, 10 pt") << false << 10 << 560;
        QTest::newRow("avec imprimante, 14 pt") << true << 14 << 680;
        // A 40 pt setting is clamped to 24 pt, so the width is that of 24 pt, and the button
        // height below uses the same cap.
        QTest::newRow("taille bornée à 24 pt") << false << 40 << 980;
    }

    void dialogue_selon_l_imprimante()
    {
        QFETCH(bool, installee);
        QFETCH(int, taille);
        QFETCH(int, largeur);
        poser_reglages(QString(R"({"msg_font_size": %1})").arg(taille).toUtf8());
        // The printer hook reports the row's value, which chooses the message text and whether the
        // button is enabled.
        imprimante().installee = [installee] { return installee; };
        FormatInconnuDialog d;
        QCOMPARE(d.windowTitle(), QString("Velinor"));
        QVERIFY(d.isModal());
        QCOMPARE(d.width(), largeur);
        QCOMPARE(d.findChild<QLabel *>("titre")->text(), QString("📄   Format inconnu"));
        auto *message = d.findChild<QLabel *>("message");
        // The text keeps the same margin on both sides of the frame's content.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWidget *contenu = barre_titre::contenu(&d);
        QVERIFY(contenu);
        const QRect zone(message->mapTo(contenu, QPoint(0, 0)), message->size());
        // Both margins are measured inside the widget returned by barre_titre::contenu; the right
        // one uses width − 1 because QRect::right is inclusive.
        QCOMPARE(zone.left(), 28);
        QCOMPARE(contenu->width() - 1 - zone.right(), 28);
        QCOMPARE(message->text(), installee ? TEXTE_BASE : TEXTE_SANS_IMPRIMANTE);
        auto *installer = d.findChild<QPushButton *>("installer");
        QCOMPARE(installer->text(), QString("🖨   Installer l'imprimante"));
        // Installing is offered only while no printer is installed.
        QCOMPARE(installer->isEnabled(), !installee);
        QVERIFY(d.findChild<QPushButton *>("retour")->isDefault());
        QVERIFY(installer->styleSheet().contains(BORDEAUX));
        // The minimum height is 3.8 times the capped size: 10 pt gives 38 pixels, and 40 pt is
        // capped to 24, giving 91.
        QCOMPARE(installer->minimumHeight(), int(std::min(taille, 24) * 3.8));
    }

    void lignes_des_fichiers_data()
    {
        QTest::addColumn<QStringList>("chemins");
        QTest::addColumn<QStringList>("lignes");
        QTest::newRow("aucun") << QStringList() << QStringList();
        // One file takes the singular heading and shows only its base name.
        QTest::newRow("un") << QStringList{"/a/b/notes.qqq"} << QStringList{"Fichier concerné :", "notes.qqq"};
        QTest::newRow("quatre") << QStringList{"/x/a.bin", "/y/b.qqq", "c", "/z/d.e"}
                                << QStringList{"4 fichiers concernés :", "a.bin", "b.qqq", "c", "d.e"};
        QStringList neuf;
        for (int i = 1; i <= 9; ++i)
            neuf << QString("/d/f%1.x").arg(i);
        // Past five names the list stops and counts the rest: 9 − 5 = 4 others.
        QTest::newRow("neuf") << neuf
                              << QStringList{"9 fichiers concernés :", "f1.x", "f2.x", "f3.x", "f4.x", "f5.x",
                                             "… et 4 autres"};
        // The newline and the U+202E control both become '?', while markup characters stay as they
        // are.
        QTest::newRow("nom hostile") << QStringList{QString("/d/a\nb\u202Ec<b>.x")}
                                     << QStringList{"Fichier concerné :", "a?b?c<b>.x"};
    }
    void lignes_des_fichiers()
    {
        QFETCH(QStringList, chemins);
        QFETCH(QStringList, lignes);
        QCOMPARE(format_inconnu::lignes_des_fichiers(chemins), lignes);
    }

    void dialogue_nomme_ses_fichiers()
    {
        // Four files at once: the dialog says which; a very long name gives way in its
        // middle instead of widening the window, and markup stays text.
        const QString long_nom = QString(200, 'n') + ".fin";
        // The fourth name has 204 characters, far wider than the dialog.
        FormatInconnuDialog d({"/a/rapport.qqq", "/b/<b>gras<i>.bin", "/c/" + long_nom, "/d/x"});
        auto *fichiers = d.findChild<QLabel *>("fichiers");
        QVERIFY(fichiers);
        // Plain text, so "<b>gras<i>" shows literally and is never read as markup.
        QCOMPARE(fichiers->textFormat(), Qt::PlainText);
        const QStringList lignes = fichiers->text().split('\n');
        QCOMPARE(lignes.mid(0, 3), (QStringList{"4 fichiers concernés :", "rapport.qqq", "<b>gras<i>.bin"}));
        // The long name is shortened in its middle and keeps its start and its ".fin" ending.
        QVERIFY(lignes[3].startsWith("nnn") && lignes[3].endsWith(".fin") && lignes[3].contains("…"));
        // The width stays LARGEUR despite the long name.
        QCOMPARE(d.width(), LARGEUR);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QFontMetrics mesure(fichiers->font());
        for (const QString &ligne : lignes)
            QVERIFY(mesure.horizontalAdvance(ligne) <= fichiers->width());
        // All its lines show, above the message.
        QVERIFY(fichiers->height() >= 5 * mesure.lineSpacing());
        auto *message = d.findChild<QLabel *>("message");
        QVERIFY(fichiers->geometry().bottom() < message->geometry().top());
        QCOMPARE(message->text(), TEXTE_SANS_IMPRIMANTE);

        FormatInconnuDialog sans_nom;
        // A dialog built without paths has no file label at all.
        QVERIFY(!sans_nom.findChild<QLabel *>("fichiers"));
    }

    void installer_puis_rafraichir()
    {
        // Both hooks share posee, so a successful install changes what installee reports and lets
        // the dialog refresh.
        bool posee = false;
        imprimante().installee = [&posee] { return posee; };
        imprimante().installer = [&posee] {
            posee = true;
            return std::pair<bool, QString>{true, "Imprimante installée."};
        };
        FormatInconnuDialog d;
        Pilote pilote;
        // The queued handler answers the next box that opens; the journal then holds its title and
        // text joined by '|'.
        pilote.puis(pilote.message());
        d.findChild<QPushButton *>("installer")->click();
        // fini() confirms every queued handler was used.
        QVERIFY(pilote.fini());
        QCOMPARE(pilote.journal, QStringList{"Driver Velinor|Imprimante installée."});
        // After success the message switches to the base text and the button is disabled.
        QCOMPARE(d.findChild<QLabel *>("message")->text(), TEXTE_BASE);
        QVERIFY(!d.findChild<QPushButton *>("installer")->isEnabled());

        // A failure, thrown or returned, reaches a critical box with its text.
        imprimante().installee = [] { return false; };
        // This installer throws instead of returning false, to test the thrown path.
        imprimante().installer = []() -> std::pair<bool, QString> { throw std::runtime_error("refusé par le système"); };
        FormatInconnuDialog e;
        // The wrapper logs the box's icon before answering it, so journal.mid(1) skips the entry
        // left by the first dialog.
        pilote.puis([&pilote](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            if (m)
                pilote.journal << QString::number(m->icon());
            return pilote.message()(w);
        });
        e.findChild<QPushButton *>("installer")->click();
        QCOMPARE(pilote.journal.mid(1), (QStringList{QString::number(QMessageBox::Critical),
                                                     "Driver Velinor|refusé par le système"}));
        // After a failure the button stays enabled so the install can be tried again.
        QVERIFY(e.findChild<QPushButton *>("installer")->isEnabled());
        // The installer hook is cleared here, because init only resets installee.
        imprimante().installer = nullptr;
    }
};

QTEST_MAIN(TstFormatInconnu)
#include "tst_format_inconnu.moc"
