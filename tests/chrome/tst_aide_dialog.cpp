#include "app/config.h"
#include "chrome/aide_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

/// Stands in for the system's viewer: records what the program asked to open.
class Visionneuse : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> ouvertes;
public slots:
    void ouvrir(const QUrl &url) { ouvertes << url; }
};

namespace {

const QString MANUEL_CONSTRUIT = QStringLiteral(VELINOR_BIN_DIR "/mode_emploi.pdf");

} // namespace

class TstAideDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

    static int points(QWidget *w)
    {
        w->ensurePolished();
        return w->font().pointSize();
    }

    static QLabel *label(AideDialog &d, const char *nom) { return d.findChild<QLabel *>(QLatin1String(nom)); }

    /// Shows the window and waits until its height has settled on its text.
    static void montrer(AideDialog &d)
    {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTRY_COMPARE(d.minimumHeight(), d.height());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(maison_.isValid());
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
    }

    // Each window starts without a remembered geometry; the one before wrote its own when it hid.
    void init() { config::ecrire("fenetres", config::Json::object()); }

    void tailles_selon_la_police_des_messages_data()
    {
        QTest::addColumn<int>("taille");
        QTest::addColumn<int>("largeur");
        QTest::addColumn<int>("largeur_mini");
        QTest::addColumn<int>("titre");
        QTest::addColumn<int>("petite");
        QTest::newRow("14 pt") << 14 << 640 << 420 << 18 << 13;
        QTest::newRow("10 pt") << 10 << 520 << 340 << 14 << 9;
        QTest::newRow("8 pt") << 8 << 520 << 340 << 12 << 8;
    }
    void tailles_selon_la_police_des_messages()
    {
        QFETCH(int, taille);
        QFETCH(int, largeur);
        QFETCH(int, largeur_mini);
        QFETCH(int, titre);
        QFETCH(int, petite);
        config::ecrire("msg_font_size", taille);
        AideDialog d;
        QCOMPARE(d.windowTitle(), "Aide — Velinor");
        QCOMPARE(d.width(), largeur);
        QCOMPARE(d.minimumWidth(), largeur_mini);
        QCOMPARE(points(label(d, "titre")), titre);
        QCOMPARE(points(label(d, "message")), taille);
        QCOMPARE(points(label(d, "version")), petite);
        auto *fermer = d.findChild<QPushButton *>("fermer");
        QCOMPARE(points(fermer), petite);
        QCOMPARE(fermer->minimumSize(), QSize(int(taille * 13), int(taille * 3.6)));
        config::ecrire("msg_font_size", 10);
    }

    void ligne_de_version()
    {
        AideDialog d;
        QCOMPARE(label(d, "version")->text(), "Version du programme : n° 1.34");
        QCOMPARE(AideDialog::ligne_version(QString()), "Version du programme : n° ?");
    }

    void la_hauteur_suit_la_largeur_jusqu_a_un_reglage_a_la_main()
    {
        AideDialog d;
        montrer(d);
        const int depart = d.height();
        auto *message = label(d, "message");

        // Wider: the text takes fewer lines and the window gets lower.
        d.resize(d.width() + 400, d.height());
        QTRY_VERIFY(d.height() < depart);
        QTRY_COMPARE(d.height(), d.minimumHeight());
        const int large = d.height();
        // Narrower: taller again.
        d.resize(AideDialog::LARGEUR_MINI, d.height());
        QTRY_VERIFY(d.height() > depart);
        const int etroite = d.height();
        QCOMPARE(message->height(),
                 QFontMetrics(message->font()).boundingRect(QRect(0, 0, message->width(), 100000),
                                                             Qt::TextWordWrap, AideDialog::TEXTE).height() + 4);

        // The user sets the height: widening no longer shortens the window...
        d.resize(AideDialog::LARGEUR + 400, d.height());
        QTRY_COMPARE(d.height(), large);
        QVERIFY(!d.hauteur_libre());
        d.resize(d.width(), large + 5);
        QTRY_COMPARE(d.height(), large + 5);
        QVERIFY(d.hauteur_libre());
        d.resize(AideDialog::LARGEUR + 500, d.height());
        QTest::qWait(50);
        QCOMPARE(d.height(), large + 5);
        // ...while narrowing still makes it taller when the text needs the room.
        d.resize(AideDialog::LARGEUR_MINI, d.height());
        QTRY_COMPARE(d.height(), etroite);
    }

    void une_geometrie_retenue_garde_sa_hauteur()
    {
        // A window closed earlier at 700 × 420, as the window memory wrote it down.
        config::ecrire("fenetres", {{"aide", {{"x", 40}, {"y", 40}, {"l", 700}, {"h", 420}, {"max", false}}}});
        AideDialog d;
        QVERIFY(d.hauteur_libre());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTRY_VERIFY(d.minimumHeight() > 0);
        QCOMPARE(d.size(), QSize(700, 420));
        QVERIFY(d.minimumHeight() < 420);
    }

    void le_mode_emploi_est_construit()
    {
        QPdfDocument pdf;
        QCOMPARE(pdf.load(MANUEL_CONSTRUIT), QPdfDocument::Error::None);
        QVERIFY2(pdf.pageCount() >= 10, qPrintable(QString::number(pdf.pageCount())));
        QVERIFY(pdf.getAllText(0).text().contains(QStringLiteral("Velinor — Mode d'emploi")));
        QString tout;
        for (int i = 0; i < pdf.pageCount(); ++i)
            tout += pdf.getAllText(i).text();
        for (const char *chapitre : {"Ouvrir des fichiers", "Les gestes dans l'Atelier", "Dupliquer une image",
                                     "Imprimer et fabriquer un PDF", "Les mises en page .velinor",
                                     "L'imprimante virtuelle", "Les options", "La ligne de commande",
                                     "Quand un fichier ne s'ouvre pas"})
            QVERIFY2(tout.contains(QString::fromUtf8(chapitre)), chapitre);
        // The screenshots are in: the first page shows the dark home window.
        const QImage page = pdf.render(0, QSize(420, 594));
        int sombres = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                sombres += qGray(page.pixel(x, y)) < 60;
        QVERIFY2(sombres > page.width() * page.height() / 20, qPrintable(QString::number(sombres)));
    }

    void ou_chercher_le_mode_emploi_data()
    {
        QTest::addColumn<QStringList>("fichiers");
        QTest::addColumn<QString>("trouve");
        QTest::newRow("à côté du programme") << QStringList{"bin/mode_emploi.pdf"} << "bin/mode_emploi.pdf";
        QTest::newRow("installé sous share") << QStringList{"share/velinor/mode_emploi.pdf"}
                                             << "share/velinor/mode_emploi.pdf";
        QTest::newRow("les deux : celui d'à côté") << QStringList{"bin/mode_emploi.pdf", "share/velinor/mode_emploi.pdf"}
                                                   << "bin/mode_emploi.pdf";
        QTest::newRow("absent") << QStringList{"share/doc/mode_emploi.pdf"} << QString();
    }
    void ou_chercher_le_mode_emploi()
    {
        QFETCH(QStringList, fichiers);
        QFETCH(QString, trouve);
        QTemporaryDir racine;
        QDir(racine.path()).mkpath("bin");
        for (const QString &f : fichiers) {
            QDir(racine.path()).mkpath(QFileInfo(f).path());
            QVERIFY(QFile::copy(MANUEL_CONSTRUIT, racine.filePath(f)));
        }
        QCOMPARE(AideDialog::chemin_mode_emploi(racine.filePath("bin")),
                 trouve.isEmpty() ? QString() : QFileInfo(racine.filePath(trouve)).absoluteFilePath());
    }

    void le_bouton_ouvre_le_mode_emploi()
    {
        Visionneuse visionneuse;
        QDesktopServices::setUrlHandler("file", &visionneuse, "ouvrir");
        AideDialog d(nullptr, QStringLiteral(VELINOR_BIN_DIR));
        montrer(d);
        auto *bouton = d.findChild<QPushButton *>("mode_emploi");
        QVERIFY(bouton);
        QCOMPARE(bouton->text(), "📖  Ouvrir le mode d'emploi");
        QVERIFY(bouton->isVisible());
        // The help text still says where the manual is.
        QVERIFY(label(d, "chemin")->text().endsWith("mode_emploi.pdf"));
        QCOMPARE(label(d, "chemin")->toolTip(), QDir::toNativeSeparators(QFileInfo(MANUEL_CONSTRUIT).absoluteFilePath()));
        QTest::mouseClick(bouton, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(visionneuse.ouvertes, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(MANUEL_CONSTRUIT).absoluteFilePath())});
        QVERIFY(d.isVisible());
    }

    void sans_mode_emploi_un_message_clair()
    {
        Visionneuse visionneuse;
        QDesktopServices::setUrlHandler("file", &visionneuse, "ouvrir");
        QTemporaryDir vide;
        AideDialog d(nullptr, vide.path());
        montrer(d);
        QVERIFY(label(d, "chemin")->text().contains("introuvable"));
        QString titre, texte;
        QTimer veille;
        connect(&veille, &QTimer::timeout, [&] {
            auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!boite)
                return;
            titre = boite->windowTitle();
            texte = boite->text();
            boite->button(QMessageBox::Ok)->click();
        });
        veille.start(20);
        QTest::mouseClick(d.findChild<QPushButton *>("mode_emploi"), Qt::LeftButton);
        veille.stop();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(titre, "Mode d'emploi introuvable");
        QVERIFY(texte.contains("mode_emploi.pdf"));
        QVERIFY(texte.contains(QDir::toNativeSeparators(vide.path())));
        QVERIFY(visionneuse.ouvertes.isEmpty());
    }
};

QTEST_MAIN(TstAideDialog)
#include "tst_aide_dialog.moc"
