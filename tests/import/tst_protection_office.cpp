#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/protection_office.h"
#include "support/dossiers.h"
#include "support/programmes.h"
#include "support/reglages.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char *FODT = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>Secret</text:p></office:text></office:body></office:document>)";

const char *FODP = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation><draw:page draw:name="un"><draw:frame svg:x="2cm" svg:y="2cm"
 svg:width="10cm" svg:height="3cm"><draw:text-box><text:p>Un</text:p></draw:text-box></draw:frame>
 </draw:page></office:presentation></office:body></office:document>)";

QByteArray utf16(const QString &texte)
{
    return QByteArray(reinterpret_cast<const char *>(texte.utf16()), texte.size() * 2);
}

} // namespace

class TstProtectionOffice : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(chemin(nom));
        f.open(QIODevice::WriteOnly);
        f.write(contenu);
        return f.fileName();
    }

    QByteArray lire(const QString &nom)
    {
        QFile f(chemin(nom));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // LibreOffice saves the documents, through its UNO bridge when a password is set.
    bool enregistrer(const QString &mot_de_passe, const QStringList &travaux)
    {
        QProcess p;
        p.start("/usr/bin/python3", QStringList{QFINDTESTDATA("proteger_document.py"),
                                                chemin("profil_" + QString::number(mot_de_passe.size())),
                                                mot_de_passe}
                                        + travaux);
        const bool fini = p.waitForFinished(180000);
        if (!fini)
            p.kill();
        return fini && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        isoler_dossiers(dossier_.path());
        qputenv("HOME", dossier_.path().toLocal8Bit());
        poser_reglages(R"({"render_dpi": 72})");
        const QString fodt = ecrire("texte.fodt", FODT);
        const QString csv = ecrire("tableau.csv", "a;b\n1;2\n");
        const QString fodp = ecrire("diapos.fodp", FODP);
        QVERIFY(enregistrer("secret", {fodt, "MS Word 97", chemin("secret.doc"),
                                       csv, "MS Excel 97", chemin("secret.xls"),
                                       fodt, "writer8", chemin("secret.odt")}));
        QVERIFY(enregistrer("", {fodt, "MS Word 97", chemin("clair.doc"), csv, "MS Excel 97", chemin("clair.xls"),
                                 fodp, "MS PowerPoint 97", chemin("clair.ppt"),
                                 fodt, "MS Word 2007 XML", chemin("clair.docx"),
                                 fodt, "writer8", chemin("clair.odt")}));

        // LibreOffice writes no encrypted OOXML or PowerPoint 97 file: those two are real
        // compound files made above, given the marks that encryption leaves.
        QByteArray doc = lire("clair.doc");
        const qsizetype nom = doc.indexOf(utf16("WordDocument") + QByteArray(2, '\0'));
        QVERIFY(nom > 0 && nom % 128 == 0);
        doc.replace(nom, 64, (utf16("EncryptedPackage") + QByteArray(64, '\0')).left(64));
        doc[nom + 0x40] = 34;
        ecrire("paquet_chiffre.docx", doc);

        QByteArray ppt = lire("clair.ppt");
        const QByteArray jeton("\x5F\xC0\x91\xE3", 4);
        QCOMPARE(ppt.count(jeton), 1);
        ppt.replace(jeton, QByteArray("\xDF\xC4\xD1\xF3", 4));
        ecrire("chiffre.ppt", ppt);

        ecrire("abime.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\xFF'));
    }

    void reconnus_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("protege");
        QTest::newRow("Word 97 protégé") << "secret.doc" << true;
        QTest::newRow("Excel 97 protégé") << "secret.xls" << true;
        QTest::newRow("paquet chiffré") << "paquet_chiffre.docx" << true;
        QTest::newRow("PowerPoint 97 protégé") << "chiffre.ppt" << true;
        QTest::newRow("OpenDocument protégé") << "secret.odt" << true;
        QTest::newRow("OpenDocument") << "clair.odt" << false;
        QTest::newRow("Word 97") << "clair.doc" << false;
        QTest::newRow("Excel 97") << "clair.xls" << false;
        QTest::newRow("PowerPoint 97") << "clair.ppt" << false;
        QTest::newRow("docx") << "clair.docx" << false;
        QTest::newRow("en-tête seul") << "abime.doc" << false;
        QTest::newRow("absent") << "absent.doc" << false;
    }

    void reconnus()
    {
        QFETCH(QString, nom);
        QFETCH(bool, protege);
        QCOMPARE(protection_office::protege_par_mot_de_passe(chemin(nom)), protege);
    }

    // Cut or scrambled compound files and archives are read within their bytes and
    // answered, never followed out of the file or round a loop.
    void fichiers_abimes_repondus()
    {
        for (const QString &nom : {"secret.doc", "secret.xls", "chiffre.ppt", "secret.odt"}) {
            const QByteArray entier = lire(nom);
            for (qsizetype n = 8; n < entier.size(); n += 509)
                protection_office::protege_par_mot_de_passe(ecrire("coupe_" + nom, entier.left(n)));
            QRandomGenerator hasard(7);
            for (int essai = 0; essai < 200; ++essai) {
                QByteArray abime = entier;
                for (int k = 0; k < 8; ++k)
                    abime[8 + hasard.bounded(int(abime.size()) - 8)] = char(hasard.bounded(256));
                protection_office::protege_par_mot_de_passe(ecrire("abime_" + nom, abime));
            }
        }
    }

    // LibreOffice is here and would fail after seconds with a generic error, then the
    // questions about other suites would follow: the message comes at once instead.
    void refuse_avant_toute_suite_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow(".doc") << "secret.doc";
        QTest::newRow(".xls") << "secret.xls";
        QTest::newRow(".docx") << "paquet_chiffre.docx";
        QTest::newRow(".odt") << "secret.odt";
    }

    void refuse_avant_toute_suite()
    {
        QFETCH(QString, nom);
        const QString fichier = chemin(nom);
        QElapsedTimer montre;
        montre.start();
        const QString message = sur_un_fil([fichier]() -> QString {
            try {
                aiguillage::charger(fichier);
            } catch (const ErreurLecture &e) {
                return e.message();
            }
            return {};
        });
        QCOMPARE(message, QString("Ce document est protégé par un mot de passe."));
        QVERIFY2(montre.elapsed() < 2000, qPrintable(QString::number(montre.elapsed())));
    }
};

QTEST_MAIN(TstProtectionOffice)
#include "tst_protection_office.moc"
