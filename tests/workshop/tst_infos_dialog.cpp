/*
 * Checks the information dialog for a workshop image element, and the two text helpers it uses:
 * one names a paper format from pixels and resolution, the other gives a byte count in readable
 * units. Each dialog case builds a pixmap and may tag it with a source file through
 * origines::noter. It then wraps the pixmap in a ResizablePixmapItem and reads the dialog's labels
 * by object name. HOME moves to a temporary folder before the configuration is reloaded. PATH is
 * saved once, so the tests that swap xdg-open or empty the search path get it back after each
 * test.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/origines.h"
#include "workshop/infos_dialog.h"

#include "outils_atelier.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace outils;

namespace {

// Reads a label of the dialog by its object name, as the checks below do.
QString texte(const QDialog &d, const char *nom)
{
    return d.findChild<QLabel *>(nom)->text();
}

// Tells whether the button that opens the file's folder can be clicked; the cases below show it
// enabled while the folder exists and disabled otherwise.
bool bouton_dossier(const QDialog &d)
{
    return d.findChild<QPushButton *>("dossier")->isEnabled();
}

} // namespace

class TstInfosDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    // Search path saved in initTestCase and put back by cleanup after every test.
    QByteArray path_;

    /// A file of `octets` bytes in the test folder.
    QString fichier(const QString &nom, qint64 octets)
    {
        // Fills the file with 'x' bytes so its size on disk is exactly octets, which the weight
        // row then shows; an empty string comes back if the file cannot be created.
        QFile f(dossier_.filePath(nom));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QByteArray(octets, 'x'));
        return f.fileName();
    }

    /// An `xdg-open` on the search path that writes what it was asked to open into `trace`.
    QString faux_xdg_open()
    {
        QDir().mkpath(dossier_.filePath("bin"));
        const QString trace = dossier_.filePath("ouvert.txt");
        QFile script(dossier_.filePath("bin/xdg-open"));
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // The script writes its arguments to a temporary file and then renames it, so the waiting
        // check only ever sees a complete trace.
        script.write(QString("#!/bin/sh\nprintf '%s' \"$*\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(trace)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        // Puts the fake bin folder first, so this script is found before any real xdg-open.
        qputenv("PATH", dossier_.filePath("bin").toLocal8Bit() + ":" + path_);
        // Removes any trace left over, so only a click in this test can make it appear.
        QFile::remove(trace);
        return trace;
    }

private slots:
    void initTestCase()
    {
        // HOME points at the temporary folder before the reload, so the configuration these tests
        // read and write stays there.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        path_ = qgetenv("PATH");
    }

    void cleanup() { qputenv("PATH", path_); }

    void formats_papier_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<int>("hauteur");
        QTest::addColumn<int>("ppp");
        QTest::addColumn<QString>("attendu");
        // At 300 ppp, 2479 × 25.4 / 300 = 209.9 mm and 3508 gives 297.0 mm, close enough to be
        // named A4; the same pixels at 150 ppp give 419.8 and 594.0, shown as rounded millimetres.
        QTest::newRow("A4 300 ppp") << 2479 << 3508 << 300 << "A4 (portrait)";
        QTest::newRow("A4 couchée") << 3508 << 2479 << 300 << "A4 (paysage)";
        QTest::newRow("A4 lue à 150 ppp") << 2479 << 3508 << 150 << "420 × 594 mm";
        QTest::newRow("Letter") << 2550 << 3300 << 300 << "Letter (portrait)";
        QTest::newRow("photo 4000 × 3000") << 4000 << 3000 << 300 << "339 × 254 mm";
        // At 254 ppp one pixel is 0.1 mm: 2930 pixels make 293.0 mm, 4 mm short of A3's 297 and
        // still accepted, while 2929 pixels, 4.1 mm short, fall back to plain millimetres.
        QTest::newRow("A3 à 4 mm près") << 2930 << 4200 << 254 << "A3 (portrait)";
        QTest::newRow("A3 à 4,1 mm") << 2929 << 4200 << 254 << "293 × 420 mm";
        // 254.5 and 101.5 mm round half to even, giving 254 and 102.
        QTest::newRow("moitiés vers le pair") << 2545 << 1015 << 254 << "254 × 102 mm";
        // A zero side or a zero resolution yields the dash.
        QTest::newRow("largeur nulle") << 0 << 3508 << 300 << "—";
        QTest::newRow("résolution nulle") << 2479 << 3508 << 0 << "—";
    }
    void formats_papier()
    {
        QFETCH(int, largeur);
        QFETCH(int, hauteur);
        QFETCH(int, ppp);
        QFETCH(QString, attendu);
        QCOMPARE(infos::format_papier(largeur, hauteur, ppp), attendu);
    }

    void poids_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("attendu");
        // Units step by 1000 with a comma decimal: 999 949 bytes are 999,949 Ko shown as 999,9,
        // while 999 999 rounds to 1000,0 Ko without moving up to Mo.
        QTest::newRow("0") << qint64(0) << "0 octets";
        QTest::newRow("999") << qint64(999) << "999 octets";
        QTest::newRow("1000") << qint64(1000) << "1,0 Ko";
        QTest::newRow("999 949") << qint64(999949) << "999,9 Ko";
        QTest::newRow("999 999") << qint64(999999) << "1000,0 Ko";
        QTest::newRow("1 536 000") << qint64(1536000) << "1,5 Mo";
        QTest::newRow("2 500 000 000") << qint64(2500000000) << "2,5 Go";
        QTest::newRow("3 To") << qint64(3000000000000) << "3,0 To";
    }
    void poids()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, attendu);
        QCOMPARE(infos::poids_lisible(octets), attendu);
    }

    void element_sans_origine()
    {
        // A pasted element has no recorded origin, so name, place and weight have nothing to show;
        // its 40 × 30 pixels at 300 ppp still give about 3.4 × 2.5 mm, shown as 3 × 3.
        ResizablePixmapItem element(image(40, 30));
        QVERIFY(!element.origine);
        InfosDialog d(&element, 300);
        QCOMPARE(d.windowTitle(), QString("Infos"));
        QCOMPARE(texte(d, "valeur_nom"), QString("(élément collé — fichier d'origine inconnu)"));
        QCOMPARE(texte(d, "valeur_emplacement"), QString("—"));
        QCOMPARE(texte(d, "valeur_poids"), QString("—"));
        QCOMPARE(texte(d, "valeur_format"), QString("3 × 3 mm"));
        QVERIFY(!bouton_dossier(d));
    }

    void photo_presente()
    {
        const QString chemin = fichier("vacances.jpg", 2048);
        QPixmap photo = image(4000, 3000);
        origines::noter(photo, chemin);
        ResizablePixmapItem element(photo);
        InfosDialog d(&element, 300);
        QCOMPARE(texte(d, "valeur_nom"), QString("vacances.jpg"));
        QCOMPARE(texte(d, "valeur_taille"), QString("4000 × 3000 pixels"));
        QCOMPARE(texte(d, "valeur_format"), QString("339 × 254 mm"));
        QCOMPARE(texte(d, "valeur_poids"), QString("2,0 Ko"));
        // The place is expected as the canonical path of the temporary folder, not the path as
        // given.
        QCOMPARE(texte(d, "valeur_emplacement"), QFileInfo(dossier_.path()).canonicalFilePath());
        QVERIFY(d.findChild<QLabel *>("valeur_emplacement")->textInteractionFlags()
                & Qt::TextSelectableByMouse);
        QVERIFY(bouton_dossier(d));
    }

    // The profile row names what the loaded file carries, and sRGB for a plain photo.
    void profil_de_couleur_data()
    {
        QTest::addColumn<QStringList>("conversion");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("Adobe RGB") << QStringList{"-profile", "/usr/share/color/icc/colord/sRGB.icc", "-profile",
                                                  "/usr/share/color/icc/colord/AdobeRGB1998.icc"}
                                   << "Compatible with Adobe RGB (1998)";
        QTest::newRow("sans profil") << QStringList{} << "sRGB";
    }

    void profil_de_couleur()
    {
        QFETCH(QStringList, conversion);
        QFETCH(QString, attendu);
        const QString chemin = dossier_.filePath(QString(QTest::currentDataTag()) + ".jpg");
        // ImageMagick's convert fills an 800 × 600 image with one colour. For the Adobe RGB row it
        // also converts between the two ICC profiles, so the JPEG carries the second one; the
        // other row carries no profile.
        QCOMPARE(QProcess::execute("convert", QStringList{"-size", "800x600", "xc:rgb(41,160,60)"} + conversion
                                                  + QStringList{chemin}),
                 0);
        // Loaded through the same entry point as an opened file, which must yield exactly one
        // image.
        const Resultat lu = aiguillage::charger(chemin);
        QCOMPARE(lu.size(), 1);
        ResizablePixmapItem element(lu.first());
        InfosDialog d(&element, 300);
        QCOMPARE(texte(d, "valeur_profil"), attendu);
    }

    void page_de_document()
    {
        const QString chemin = fichier("rapport.pdf", 10);
        QPixmap page = image(2479, 3508);
        // Marks the page as element 3 of 5 of its document; the size row then says it is not an
        // image, styled with its own colour and in italics.
        origines::noter(page, chemin, 3, 5);
        ResizablePixmapItem element(page);
        InfosDialog d(&element, 300);
        QCOMPARE(texte(d, "valeur_nom"), QString("rapport.pdf  —  élément 3 sur 5"));
        QCOMPARE(texte(d, "valeur_format"), QString("A4 (portrait)"));
        auto *taille = d.findChild<QLabel *>("valeur_taille");
        QCOMPARE(taille->text(), QString("(l'élément n'est pas une image)"));
        QVERIFY(taille->styleSheet().contains("#858ca3"));
        QVERIFY(taille->styleSheet().contains("italic"));
        QCOMPARE(texte(d, "valeur_poids"), QString("10 octets"));
    }

    void fichier_deplace_puis_dossier_ouvert()
    {
        const QString chemin = fichier("parti.png", 500);
        QPixmap photo = image(20, 20);
        origines::noter(photo, chemin);
        // The file is deleted but its folder remains, so the weight reads as not found while the
        // folder button stays enabled.
        QVERIFY(QFile::remove(chemin));
        ResizablePixmapItem element(photo);
        InfosDialog d(&element, 300);
        QCOMPARE(texte(d, "valeur_nom"), QString("parti.png"));
        QCOMPARE(texte(d, "valeur_poids"), QString("(fichier introuvable)"));
        QCOMPARE(texte(d, "valeur_emplacement"), QFileInfo(dossier_.path()).canonicalFilePath());
        QVERIFY(bouton_dossier(d));

        const QString trace = faux_xdg_open();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The click hands the folder, not the file, to xdg-open and closes the dialog as accepted.
        d.findChild<QPushButton *>("dossier")->click();
        // The script runs in a separate process, so the trace is waited for rather than read at
        // once.
        QTRY_VERIFY(QFile::exists(trace));
        QFile lu(trace);
        QVERIFY(lu.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(lu.readAll()), QFileInfo(chemin).absolutePath());
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void dossier_disparu()
    {
        // Neither the file nor its folder exists, so the button is disabled, and showing it in the
        // file browser fails, as it does for an empty path.
        const QString chemin = dossier_.filePath("nulle/part/photo.jpg");
        QPixmap photo = image(20, 20);
        origines::noter(photo, chemin);
        ResizablePixmapItem element(photo);
        InfosDialog d(&element, 300);
        QCOMPARE(texte(d, "valeur_poids"), QString("(fichier introuvable)"));
        QVERIFY(!bouton_dossier(d));
        QVERIFY(!infos::montrer_dans_explorateur(chemin));
        QVERIFY(!infos::montrer_dans_explorateur(QString()));
    }

    void explorateur_introuvable_laisse_la_fenetre_ouverte()
    {
        const QString chemin = fichier("reste.png", 5);
        QPixmap photo = image(20, 20);
        origines::noter(photo, chemin);
        ResizablePixmapItem element(photo);
        QDir().mkpath(dossier_.filePath("vide"));
        // With only an empty folder on the search path no file browser can start: the click must
        // leave the dialog open and no override cursor set.
        qputenv("PATH", dossier_.filePath("vide").toLocal8Bit());
        QVERIFY(!infos::montrer_dans_explorateur(chemin));
        InfosDialog d(&element, 300);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.findChild<QPushButton *>("dossier")->click();
        QVERIFY(d.isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    void ouvert_depuis_le_menu_de_la_vue()
    {
        // At 150 ppp an A4 page rendered at 300 ppp reads as 420 × 594 mm, which shows the dialog
        // takes its resolution from the configuration.
        config::ecrire("render_dpi", 150);
        PrintEditorDialog atelier({});
        QPixmap page = image(2479, 3508);
        origines::noter(page, QStringLiteral("/nulle/part/scan.pdf"), 1, 2);
        auto *element = new ResizablePixmapItem(page);
        element->_set_display_size(200, 200);
        atelier.scene->addItem(element);
        element->setPos(100, 100);
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));

        // Opens the view's context menu at the element's centre in screen coordinates and looks
        // for the information action by its text.
        const auto menu = atelier.view->menu_pour(ecran(atelier.view, centre(element)));
        QVERIFY(menu);
        QAction *infos = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("ℹ️ Infos"))
                infos = a;
        QVERIFY(infos);
        QStringList vu;
        // The hook reads the modal dialog and closes it with its own button, so trigger below
        // returns.
        quand_modal<InfosDialog>(this, [&](InfosDialog *d) {
            vu << texte(*d, "valeur_nom") << texte(*d, "valeur_format");
            d->findChild<QPushButton *>("fermer")->click();
        });
        infos->trigger();
        // Restored before comparing, because a failed comparison returns at once and would leave
        // 150 for later tests.
        config::ecrire("render_dpi", 300);
        QCOMPARE(vu, (QStringList{"scan.pdf  —  élément 1 sur 2", "420 × 594 mm"}));
    }
};

QTEST_MAIN(TstInfosDialog)
#include "tst_infos_dialog.moc"
