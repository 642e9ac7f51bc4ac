#include "printer/driver_velinor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstDriverVelinor : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

    static bool creer(const QString &chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::WriteOnly);
    }

private slots:
    void initTestCase()
    {
        // An empty LOCALAPPDATA counts as unset: the home folder takes its place.
        qputenv("LOCALAPPDATA", "");
        qputenv("HOME", maison_.path().toLocal8Bit());
        QCOMPARE(driver_velinor::dossier_donnees(), maison_.filePath("Velinor"));
        QCOMPARE(driver_velinor::dossier_impressions(), maison_.filePath("Velinor/impressions"));
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions()));
    }

    void chemins_lus_une_fois()
    {
        qputenv("LOCALAPPDATA", "/ailleurs");
        QCOMPARE(driver_velinor::dossier_donnees(), maison_.filePath("Velinor"));
        qputenv("LOCALAPPDATA", "");
    }

    void liens_suivis()
    {
        const QString recue = QDir(driver_velinor::dossier_impressions()).filePath("recu.pdf");
        QVERIFY(creer(recue));
        // A link to the folder, and a link elsewhere to a received file.
        QVERIFY(QFile::link(driver_velinor::dossier_impressions(), maison_.filePath("raccourci")));
        QVERIFY(QFile::link(recue, maison_.filePath("lien.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(maison_.filePath("raccourci/recu.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(maison_.filePath("lien.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(maison_.filePath("Velinor/impressions/../impressions/recu.pdf")));
    }

    void ailleurs_ne_compte_pas_data()
    {
        QTest::addColumn<QString>("relatif");
        QTest::newRow("sous-dossier") << "Velinor/impressions/sous/recu.pdf";
        QTest::newRow("dossier parent") << "Velinor/recu.pdf";
        QTest::newRow("fichier absent") << "Velinor/impressions/absent.pdf";
#ifndef Q_OS_WIN
        QTest::newRow("autre casse (Linux)") << "Velinor/Impressions/recu.pdf";
#endif
    }

    void ailleurs_ne_compte_pas()
    {
        QFETCH(QString, relatif);
        const QString chemin = maison_.filePath(relatif);
        if (!relatif.contains("absent")) {
            QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
            QVERIFY(creer(chemin));
        }
        QVERIFY(!driver_velinor::_vient_du_driver(chemin));
    }
};

QTEST_MAIN(TstDriverVelinor)
#include "tst_driver_velinor.moc"
