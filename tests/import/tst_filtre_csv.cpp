#include "import/convertisseurs.h"
#include "import/lecture_office.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TstFiltreCsv : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        // LibreOffice's profile and temporary files stay in this test's own folder.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        qputenv("TMPDIR", dossier_.path().toLocal8Bit());
    }

    void filtre_data()
    {
        QTest::addColumn<QByteArray>("debut");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("français, UTF-8") << QByteArray("Nom;Montant\n\xC3\x89lo\xC3\xAFse;1 234,56\nL\xC3\xA9o;7,5\n")
                                         << "--infilter=CSV:59,34,76,1";
        QTest::newRow("français, Windows-1252") << QByteArray("Nom;Montant\n\xC9lo\xEFse;1 234,56\n")
                                                << "--infilter=CSV:59,34,1,1";
        QTest::newRow("virgules") << QByteArray("name,amount\nAda,12.5\nBob,3\n") << "--infilter=CSV:44,34,76,1";
        QTest::newRow("tabulations") << QByteArray("a\tb,c\nd\te\n") << "--infilter=CSV:9,34,76,1";
        QTest::newRow("points-virgules entre guillemets") << QByteArray("\"a;b\",c\n\"d;e\",f\n")
                                                          << "--infilter=CSV:44,34,76,1";
        QTest::newRow("UTF-8 coupé en fin d'extrait") << QByteArray("x;y\n\xC3\xA9;\xC3") << "--infilter=CSV:59,34,76,1";
    }

    void filtre()
    {
        QFETCH(QByteArray, debut);
        QFETCH(QString, attendu);
        QCOMPARE(lecture_office::_filtre_csv(debut), attendu);
    }

    void libreoffice_lit_le_csv_francais_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("UTF-8") << QByteArray("Nom;Montant\n\xC3\x89lo\xC3\xAFse;\"1 234,56\"\n");
        QTest::newRow("Windows-1252") << QByteArray("Nom;Montant\n\xC9lo\xEFse;\"1 234,56\"\n");
    }

    // The real LibreOffice, given the filter: the text of its PDF holds the
    // name and the number whole, each in its own cell.
    void libreoffice_lit_le_csv_francais()
    {
        QFETCH(QByteArray, contenu);
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("LibreOffice absent");
        const QString csv = dossier_.filePath(QString("releve_%1.csv").arg(QTest::currentDataTag()));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenu);
        f.close();
        const QString sortie = dossier_.filePath(QString("pdf_%1").arg(QTest::currentDataTag()));
        QDir().mkpath(sortie);
        const QString pdf = convertisseurs::convertir_en_pdf(soffice, csv, sortie, {lecture_office::_filtre_csv(contenu)});
        QProcess texte;
        texte.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(texte.waitForFinished(30000));
        const QString lu = QString::fromUtf8(texte.readAllStandardOutput());
        QVERIFY2(lu.contains(QString::fromUtf8("Éloïse")), qPrintable(lu));
        QVERIFY2(lu.contains("1 234,56") || lu.contains(QString::fromUtf8("1\u00a0234,56"))
                     || lu.contains(QString::fromUtf8("1\u202f234,56")),
                 qPrintable(lu));
        QVERIFY2(!lu.contains(";"), qPrintable(lu));
    }
};

QTEST_MAIN(TstFiltreCsv)
#include "tst_filtre_csv.moc"
