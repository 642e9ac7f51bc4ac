/*
 * Exercises the loading of office documents through an external office suite. initTestCase has a
 * real soffice, run with a profile inside the test folder, turn the inline flat ODF text and
 * slides and a CSV table into .docx, .odt, .xlsx and .pptx files in documents_, which later tests
 * read, so it must finish before any of them. Other tests replace the suite with small scripts,
 * shorten PATH or answer dialogs through Pilote to drive the failure, question and stop paths.
 * Most end by checking that no temporary folder stays behind, and init puts back the render
 * resolution and PATH before each test.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/lecture_office.h"
#include "support/arret.h"
#include "support/dossiers.h"
#include "support/pilote.h"
#include "support/programmes.h"
#include "support/reglages.h"

#include "support/pages.h"

#include <QPdfWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using lecture_office::_ressemble_a_un_document;

namespace {

// Two A4 pages, the second after a page break.
const char *FODT = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="P2" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text><text:p>Page un</text:p><text:p text:style-name="P2">Page deux</text:p></office:text></office:body>
</office:document>)";

// Two slides in the default landscape size.
const char *FODP = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="un"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm"><draw:text-box><text:p>Un</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="deux"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm"><draw:text-box><text:p>Deux</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>)";

// Names the folders under the system temporary directory that a load may create, either with the
// "velinor_lo_" prefix or as "velinor_" plus six characters; tests compare it with an empty list
// to prove a load removed them, whether it succeeded, failed or was stopped.
QStringList dossiers_restants()
{
    return QDir::temp().entryList({"velinor_lo_*", "velinor_??????"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class TstLectureOffice : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    // Holds only the files made by the office suite in initTestCase, so tests can name them by
    // file name alone; dossier_ holds the sources, the profiles and the scripts.
    QTemporaryDir documents_;
    // PATH as it was at start, before any test points it at an empty folder; init restores it so
    // each test finds the real soffice again.
    QByteArray path_;

    // Writes contenu to a file of that name in dossier_, replacing any earlier one, and returns
    // its full path; QFile closes on leaving scope, so the bytes are on disk once the caller has
    // the path.
    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(dossier_.filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(contenu);
        return f.fileName();
    }

    // LibreOffice itself makes the test documents, with a profile of the test's own.
    bool faire(const QString &format, const QString &source)
    {
        // The profile is given as a file URL, the form -env:UserInstallation takes; keeping it in
        // dossier_ keeps these conversions apart from the user's own profile and from the profiles
        // the code under test uses.
        QProcess p;
        p.start("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(dossier_.filePath("profil_essais")).toString(),
                            "--headless", "--convert-to", format, "--outdir", documents_.path(), source});
        // Success needs both an end within 120 s and exit code 0; a timeout or a crash makes
        // initTestCase fail at its QVERIFY.
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }

private slots:
    // A text of `pages` pages, long enough for LibreOffice to work a while.
    QString long_document(int pages)
    {
        // Each paragraph uses style P2, which breaks the page before it, so the text has about
        // `pages` pages.
        QByteArray corps;
        for (int i = 0; i < pages; ++i)
            corps += "<text:p text:style-name=\"P2\">Page " + QByteArray::number(i) + "</text:p>";
        QByteArray fodt = FODT;
        // The searched text must match FODT's body byte for byte; otherwise replace changes
        // nothing and the document keeps two pages.
        fodt.replace("<text:p>Page un</text:p><text:p text:style-name=\"P2\">Page deux</text:p>", corps);
        return ecrire("long.fodt", fodt);
    }

    QString velinor_racine() const { return dossier_.path(); }

    void initTestCase()
    {
        // dossier_ becomes the root of the program's folders and HOME as well, so settings, caches
        // and profiles land in the throwaway folder.
        isoler_dossiers(dossier_.path());
        qputenv("HOME", dossier_.path().toLocal8Bit());
        path_ = qgetenv("PATH");
        // At 96 dpi an A4 page of 21 × 29.7 cm is 21 / 2.54 × 96 ≈ 793.7 by 29.7 / 2.54 × 96 ≈
        // 1122.5 pixels, the 794 × 1123 that documents_par_libreoffice expects within one pixel.
        poser_reglages(R"({"render_dpi": 96})");
        const QString fodt = ecrire("texte.fodt", FODT);
        const QString fodp = ecrire("diapos.fodp", FODP);
        const QString csv = ecrire("tableau.csv", "nom;quantité\npommes;3\npoires;5\n");
        // All four outputs go to documents_, named after their source: texte.docx, texte.odt,
        // tableau.xlsx and diapos.pptx, the names later tests open.
        QVERIFY(faire("docx", fodt));
        QVERIFY(faire("odt", fodt));
        QVERIFY(faire("xlsx", csv));
        QVERIFY(faire("pptx", fodp));
    }

    void init()
    {
        // Tests change settings and PATH; resetting both here keeps one test's choices from
        // leaking into the next.
        poser_reglages(R"({"render_dpi": 96})");
        qputenv("PATH", path_);
    }

    void documents_par_libreoffice_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("a4");
        QTest::newRow(".docx") << "texte.docx" << 2 << true;
        QTest::newRow(".odt") << "texte.odt" << 2 << true;
        // The spreadsheet source has no A4 page layout, so only its page count is checked; for the
        // slides the loop checks landscape instead.
        QTest::newRow(".xlsx") << "tableau.xlsx" << 1 << false;
        QTest::newRow(".pptx") << "diapos.pptx" << 2 << false;
    }

    void documents_par_libreoffice()
    {
        QFETCH(QString, nom);
        QFETCH(int, pages);
        QFETCH(bool, a4);
        const QString chemin = documents_.filePath(nom);
        QVERIFY(QFileInfo::exists(chemin));
        // The load runs through sur_un_fil and images_de turns its result into images; the lambda
        // copies chemin so the path stays valid on the other thread.
        const QList<QImage> r = images_de(sur_un_fil([chemin] { return aiguillage::charger(chemin); }));
        QCOMPARE(r.size(), pages);
        for (const QImage &page : r) {
            QVERIFY(!page.hasAlphaChannel());
            // One pixel of tolerance on each side allows 793.7 and 1122.5 to round either way.
            if (a4) // 21 × 29.7 cm at 96 dpi
                QVERIFY2(qAbs(page.width() - 794) <= 1 && qAbs(page.height() - 1123) <= 1,
                         qPrintable(QString("%1×%2").arg(page.width()).arg(page.height())));
            if (nom.endsWith(".pptx"))
                QVERIFY(page.width() > page.height());
        }
        // After a successful conversion the suite's path is remembered under "libreoffice" for
        // later loads.
        QVERIFY(!convertisseurs::chemin_retenu("libreoffice").isEmpty());
        QCOMPARE(dossiers_restants(), QStringList());
    }

    void sans_suite_une_question_puis_la_designation()
    {
        // A LibreOffice that is remembered but fails, and no Office: the question about Office comes once.
        const QString casse = faux_programme(dossier_.filePath("casse"), "soffice", "echo casse >&2\nexit 2\n");
        // The remembered program is a script that writes "casse" to standard error and exits with
        // 2, so the remembered LibreOffice is tried and fails.
        convertisseurs::retenir("libreoffice", casse);
        // PATH now names a folder that is not created here, so a search by name finds neither
        // another soffice nor an Office program.
        qputenv("PATH", dossier_.filePath("vide").toLocal8Bit());
        const QString doc = documents_.filePath("texte.docx");
        auto lire = [doc] {
            try {
                aiguillage::charger(doc);
            } catch (const ErreurLecture &e) {
                return e.message();
            }
            return QString();
        };
        const QString echec = "Ce document n'a pas pu être ouvert.\n\n"
                              "Ouvrez-le dans son logiciel habituel et imprimez-le vers l'imprimante « Velinor ».";
        Pilote pilote;
        // The scripted answers: No to the offer to use Microsoft Office, then "Fermer" on the box
        // that asks to designate a program; pilote.fini proves both were used.
        pilote.puis(pilote.repondre(QMessageBox::No)).puis(pilote.bouton("Fermer"));
        QCOMPARE(sur_un_fil(lire), echec);
        QVERIFY(pilote.fini());
        QVERIFY(pilote.journal[0].contains("Il peut se servir de Microsoft Office pour les documents Word, Excel et "
                                           "PowerPoint"));
        QVERIFY(pilote.journal[1].contains("n'a trouvé ni Microsoft Office ou LibreOffice"));
        // Answering No and closing is stored as refusals of both word and libreoffice, which the
        // next load reads.
        QVERIFY(convertisseurs::refuse("word") && convertisseurs::refuse("libreoffice"));

        // Refusals recorded: only the designation box.
        pilote.journal.clear();
        // Second load: with both refusals stored only one box is scripted, and the journal must
        // hold exactly that box, titled Velinor and naming the .docx extension.
        pilote.puis(pilote.bouton("Fermer"));
        QCOMPARE(sur_un_fil(lire), echec);
        QVERIFY(pilote.fini());
        QCOMPARE(pilote.journal.size(), 1);
        QVERIFY(pilote.journal[0].startsWith("Velinor|Velinor ne sait pas ouvrir les fichiers .docx tout seul"));
        QCOMPARE(dossiers_restants(), QStringList());

        // Designating the broken LibreOffice by hand reports its own failure.
        pilote.journal.clear();
        // The designate button opens a file dialog, answered with the script's path.
        pilote.puis(pilote.bouton("Désigner un logiciel…")).puis(Pilote::fichier(casse));
        // The message now carries the script's standard error after "Détail : " instead of the
        // generic text.
        QCOMPARE(sur_un_fil(lire), QString("LibreOffice n'a pas pu convertir le fichier.\nDétail : casse\n"));
        // Designating a program by hand clears the stored refusal of libreoffice.
        QVERIFY(!convertisseurs::refuse("libreoffice"));
    }

    void sans_questions_le_message_vient_tout_de_suite()
    {
        // Same failing setup as above, but sans_questions turns off every dialog, so no Pilote is
        // scripted and the error comes at once.
        qputenv("PATH", dossier_.filePath("vide").toLocal8Bit());
        convertisseurs::retenir("libreoffice", faux_programme(dossier_.filePath("casse2"), "soffice", "exit 2\n"));
        aiguillage::Contexte muet;
        muet.sans_questions = true;
        const QString doc = documents_.filePath("tableau.xlsx");
        try {
            aiguillage::charger(doc, muet);
            QFAIL("lu");
        } catch (const ErreurLecture &e) {
            QVERIFY(e.message().startsWith("Ce document n'a pas pu être ouvert."));
        }
        // With no question asked, no refusal of Office may be stored.
        QVERIFY(!convertisseurs::refuse("word"));
    }

    void ressemble_a_un_document_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<bool>("document");
        QFile docx(documents_.filePath("texte.docx"));
        docx.open(QIODevice::ReadOnly);
        QTest::newRow(".docx (ZIP)") << docx.readAll() << true;
        QTest::newRow(".doc (OLE)") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0", 11) << true;
        QTest::newRow(".rtf") << QByteArray("{\\rtf1\\ansi Bonjour\\par}") << true;
        QTest::newRow(".csv accentué") << QByteArray("nom;prix\r\ncafé;2\tx\n") << true;
        QTest::newRow("vide") << QByteArray() << false;
        // An executable header followed by 200 readable bytes is still refused, so the decision is
        // not only about the share of readable bytes.
        QTest::newRow("exécutable") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0", 12) + QByteArray(200, 'a')
                                    << false;
        // 5 control bytes in 100: not more than 95 % readable.
        QTest::newRow("5 % de caractères de contrôle") << QByteArray(95, 'a') + QByteArray(5, '\x07') << false;
        // One control byte fewer, 96 readable of 100, passes, so the limit lies between these two
        // rows.
        QTest::newRow("4 % de caractères de contrôle") << QByteArray(96, 'a') + QByteArray(4, '\x07') << true;
        // Only the first 4096 bytes count.
        QTest::newRow("zéro après 4096 octets") << QByteArray(4096, 'a') + QByteArray(10, '\0') << true;
    }

    void ressemble_a_un_document()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(bool, document);
        QCOMPARE(_ressemble_a_un_document(ecrire("essai.bin", contenu)), document);
        // A path with no file behind it is never a document; checked in every row.
        QVERIFY(!_ressemble_a_un_document(dossier_.filePath("absent.bin")));
    }

    void attente_du_pdf()
    {
        const QString pdf = dossier_.filePath("lent.pdf");
        try {
            // Waits at most 0.3 s for a file that does not exist, then throws; the message gives
            // the delay with one decimal and the path in native separators.
            lecture_office::_wait_for_file(pdf, 0.3);
            QFAIL("trouvé");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), "Le fichier PDF généré est inaccessible après 0.3s : " + QDir::toNativeSeparators(pdf));
        }
        try {
            // An integer delay still prints with one decimal, "1.0s".
            lecture_office::_wait_for_file(pdf, 1);
            QFAIL("trouvé");
        } catch (const ErreurLecture &e) {
            QVERIFY(e.message().contains("après 1.0s"));
        }
        // Once the file exists, the same call returns without throwing.
        ecrire("lent.pdf", "%PDF-1.4");
        lecture_office::_wait_for_file(pdf, 0.3);
    }

    void excel_et_powerpoint_a_cote_de_word()
    {
        const QString word = faux_programme(dossier_.filePath("Office16"), "WINWORD.EXE");
        faux_programme(dossier_.filePath("Office16"), "excel.exe");
        // The lookup ignores case: asked for "EXCEL.EXE" it returns excel.exe beside Word, with
        // that file's own spelling.
        QCOMPARE(lecture_office::_sibling_exe(word, "EXCEL.EXE"), std::optional<QString>(dossier_.filePath("Office16/excel.exe")));
        // No PowerPoint beside Word gives nullopt, not an exception.
        QCOMPARE(lecture_office::_sibling_exe(word, "POWERPNT.EXE"), std::nullopt);
        try {
            // Converting slides with Word as the converter looks for PowerPoint in Word's folder
            // and, finding none, throws that message.
            lecture_office::_convertir_office(documents_.filePath("diapos.pptx"), ".pptx", "word", word);
            QFAIL("converti");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("PowerPoint introuvable à côté de Word."));
        }
        // A Word path whose folder does not exist throws instead of returning nullopt.
        QVERIFY_THROWS_EXCEPTION(ErreurLecture, lecture_office::_sibling_exe(dossier_.filePath("nulle/part/WINWORD.EXE"), "EXCEL.EXE"));
    }

    void profil_dans_le_cache_de_l_utilisateur()
    {
        const QList<QImage> r = images_de(sur_un_fil([this] { return aiguillage::charger(documents_.filePath("texte.odt")); }));
        QCOMPARE(r.size(), 2);
        // Expected layout: XDG_CACHE_HOME/velinor/libreoffice, with each profile in a numbered
        // folder such as profil_1.
        const QString velinor = QDir(qEnvironmentVariable("XDG_CACHE_HOME")).filePath("velinor");
        const QString profils = QDir(velinor).filePath("libreoffice");
        QCOMPARE(convertisseurs::dossier_des_profils(), profils);
        QVERIFY(QFileInfo(profils + "/profil_1").isDir());
        // Mask 0x7077 keeps the owner, group and other bits of QFile::Permissions and drops the
        // current-user bits; 0x7000 means the owner may read, write and enter, and group and
        // others have nothing.
        for (const QString &d : {velinor, profils})
            QCOMPARE((QFile::permissions(d) & 0x7077).toInt(), 0x7000);
        // Nothing of it in the temporary folder.
        QCOMPARE(QDir::temp().entryList({"velinor*"}, QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void arret_pendant_une_conversion_rien_ne_reste()
    {
        // LibreOffice's script starts its splash, which starts the worker: all go at the stop.
        const QString doc = long_document(400);
        // Profile path in the local 8-bit encoding, the form in which it appears in the command
        // lines processus_mentionnant searches.
        const QByteArray profils = QFile::encodeName(convertisseurs::dossier_des_profils());
        // No process may use the profiles before the test starts, or the later checks would count
        // it.
        QVERIFY(processus_mentionnant(profils).isEmpty());
        // The conversion runs on its own QThread so this thread can watch the processes and then
        // ask it to stop; the ErreurLecture the stop raises is swallowed.
        std::unique_ptr<QThread> fil(QThread::create([doc] {
            try {
                lecture_office::_load_via_libreoffice(doc);
            } catch (const ErreurLecture &) {
            }
        }));
        fil->start();
        QElapsedTimer attente;
        attente.start();
        // True once a process naming the profile has the command name soffice.bin, the worker;
        // reading /proc ties this check to Linux.
        auto ouvrier = [&profils] {
            for (const qint64 pid : processus_mentionnant(profils)) {
                QFile f(QString("/proc/%1/comm").arg(pid));
                if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("soffice.bin"))
                    return true;
            }
            return false;
        };
        // Polls every 20 ms for up to 60 s, and gives up early if the thread ended on its own, for
        // instance after a failed conversion.
        while (!ouvrier() && attente.elapsed() < 60000 && fil->isRunning())
            QThread::msleep(20);
        QVERIFY2(ouvrier(), "LibreOffice n'a pas démarré son ouvrier");
        // The stop is asked through the thread's interruption flag, which the loader checks.
        fil->requestInterruption();
        QVERIFY(fil->wait(10000));
        // Processes may take a moment to exit after the thread returns, so the check retries for
        // up to 3 s.
        QTRY_COMPARE_WITH_TIMEOUT(processus_mentionnant(profils), QList<qint64>(), 3000);
        QCOMPARE(dossiers_restants(), QStringList());

        // The profile is usable at once by the next conversion.
        const QList<QImage> r = images_de(sur_un_fil([this] { return aiguillage::charger(documents_.filePath("texte.docx")); }));
        // A stop must leave the profile unlocked, so this load with it succeeds with both pages.
        QCOMPARE(r.size(), 2);
    }

    void arret_pendant_le_rendu_reste_un_arret()
    {
        // A suite that converts at once into a long PDF: the stop comes while its pages render.
        const QString pdf = dossier_.filePath("long.pdf");
        {
            // The scope closes the painter, then the writer, so the PDF is complete on disk before
            // the script copies it.
            QPdfWriter ecrivain(pdf);
            QPainter p(&ecrivain);
            // Each page after the first starts with newPage, giving 300 pages, each with its
            // number.
            for (int i = 0; i < 300; ++i) {
                if (i)
                    ecrivain.newPage();
                p.drawText(100, 100, QString::number(i));
            }
        }
        const QString temoin = dossier_.filePath("converti");
        // The script drops arguments until --outdir, so $2 is the output folder; it copies the
        // long PDF there as texte.pdf, the name for texte.docx, and appends one line to temoin
        // each time it runs.
        const QString faux = faux_programme(dossier_.filePath("lo_rapide"), "soffice",
                                            "while [ \"$1\" != --outdir ]; do shift; done\n"
                                            "cp \"" + pdf.toUtf8() + "\" \"$2/texte.pdf\"\n"
                                            "echo x >> \"" + temoin.toUtf8() + "\"\n");
        convertisseurs::retenir("libreoffice", faux);
        QString message;
        const QString doc = documents_.filePath("texte.docx");
        std::unique_ptr<QThread> fil(QThread::create([doc, &message] {
            aiguillage::Contexte muet;
            muet.sans_questions = true;
            try {
                aiguillage::charger(doc, muet);
            } catch (const ErreurLecture &e) {
                message = e.message();
            }
        }));
        fil->start();
        QElapsedTimer attente;
        attente.start();
        // Polls every 5 ms for up to 20 s until the script has run once.
        while (!QFile::exists(temoin) && attente.elapsed() < 20000)
            QThread::msleep(5);
        // The extra 300 ms lets the loader pass conversion and start rendering the 300 pages
        // before the stop.
        QThread::msleep(300);
        fil->requestInterruption();
        QVERIFY(fil->wait(20000));
        // The stop surfaces as this message even during rendering, not as a conversion error or
        // the generic failure text.
        QCOMPARE(message, QString("chargement interrompu"));
        QFile f(temoin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Exactly one line proves the conversion ran once and was not started again after the
        // stop.
        QCOMPARE(f.readAll(), QByteArray("x\n"));
    }

    void deux_velinor_convertissent_en_meme_temps()
    {
        // Each QProcess has the test object as parent, so it is deleted with it.
        QList<QProcess *> velinors;
        QStringList sorties;
        for (const QString &nom : {"un", "deux"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Without DISPLAY and with the offscreen platform, both programs run with no screen.
            env.remove("DISPLAY");
            env.insert("QT_QPA_PLATFORM", "offscreen");
            p->setProcessEnvironment(env);
            const QString sortie = dossier_.filePath(QString("pages_") + nom);
            sorties << sortie;
            // Both start before either is waited on, so their conversions overlap; each exports
            // the pages of the same texte.odt into its own folder.
            p->start(QStringLiteral(VELINOR_BIN_DIR "/velinor"),
                     {"--exporter-pages", sortie, documents_.filePath("texte.odt")});
            velinors << p;
        }
        for (QProcess *p : std::as_const(velinors)) {
            // Each gets up to 180 s and must exit 0; on failure its standard error becomes the
            // message.
            QVERIFY(p->waitForFinished(180000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        // Two PNG files in each folder, one per page, show that neither run spoiled the other's
        // output.
        for (const QString &sortie : std::as_const(sorties))
            QCOMPARE(QDir(sortie).entryList({"*.png"}, QDir::Files).size(), 2);
        QCOMPARE(dossiers_restants(), QStringList());
    }
};

QTEST_MAIN(TstLectureOffice)
#include "tst_lecture_office.moc"
