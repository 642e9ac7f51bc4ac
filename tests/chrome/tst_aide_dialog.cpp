#include "app/config.h"
#include "chrome/aide_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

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
        AideDialog d;
        // What the window memory does when it puts a remembered geometry back.
        d.setGeometry(40, 40, 700, 420);
        d.geometrie_restauree();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTRY_VERIFY(d.minimumHeight() > 0);
        QCOMPARE(d.height(), 420);
        QVERIFY(d.minimumHeight() < 420);
    }
};

QTEST_MAIN(TstAideDialog)
#include "tst_aide_dialog.moc"
