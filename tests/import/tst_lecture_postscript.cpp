/*
 * Checks the PostScript and EPS reader against Ghostscript itself. Test files are produced with
 * the gs command and loaded through aiguillage::charger, and their pages are compared pixel by
 * pixel with the PNG that Ghostscript draws of the same file. Every test runs in one temporary
 * directory, which initTestCase also makes HOME and TMPDIR before anything else; it skips the
 * whole class when no Ghostscript is found. Other tests check the argument list handed to
 * Ghostscript, the error for an unreadable program, and that a requested stop ends a never-ending
 * program together with its Ghostscript process.
 */
#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/lecture_postscript.h"

#include "support/pages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <QtTest>

namespace {

// A drawing with text, at known places on an A4 page.
const QByteArray DESSIN = "%!PS-Adobe-3.0\n"
                          "0.8 0.1 0.1 setrgbcolor 72 600 200 120 rectfill\n"
                          "0 0 0.6 setrgbcolor 300 100 150 300 rectfill\n"
                          "0 setgray /Helvetica findfont 36 scalefont setfont 72 760 moveto (Bonjour Velinor) show\n"
                          "showpage\n";

// Counts pixels whose red, green and blue differences add up to more than 96 out of 765, so faint
// antialiasing shifts along edges are not counted; b must be at least as large as a, which every
// caller ensures by comparing sizes first.
int differences(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 96;
        }
    return n;
}

} // namespace

class TstLecturePostscript : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    // Runs gs quietly, non-interactively and in its restricted mode; true only on exit status 0,
    // so a gs that cannot even start, which QProcess::execute reports with a negative status, also
    // counts as failure.
    bool gs(const QStringList &arguments)
    {
        return QProcess::execute("gs", QStringList{"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"} + arguments) == 0;
    }

    // Returns the full path of the written file, or an empty string when it cannot be opened; the
    // file is flushed and closed when f goes out of scope.
    QString ecrire(const QString &nom, const QByteArray &octets)
    {
        QFile f(chemin(nom));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(octets);
        return f.fileName();
    }

    // Ghostscript's own picture of the file at 96 dpi.
    QImage vu_par_ghostscript(const QString &fichier, bool eps)
    {
        const QString png = fichier + ".png";
        // Full-colour PNG with 4-bit text and graphics antialiasing, at the same 96 dpi that
        // initTestCase sets for the reader.
        QStringList a = {"-sDEVICE=png16m", "-r96", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                         "-sOutputFile=" + png};
        // -dEPSCrop makes the page the file's bounding box instead of a full page.
        if (eps)
            a << "-dEPSCrop";
        if (!gs(a << fichier))
            return {};
        // Converted to RGB32 so that pixel() values compare directly with the reader's pages.
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        // HOME and TMPDIR point into the temporary directory, so config writes and any temporary
        // files stay there and vanish with it.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        qputenv("TMPDIR", dossier_.path().toLocal8Bit());
        // Reloaded after HOME changes so the settings come from the new directory; render_dpi 96
        // matches the -r96 of vu_par_ghostscript.
        config::recharger();
        config::ecrire("render_dpi", 96);
        if (lecture_postscript::chemin_ghostscript().isEmpty())
            QSKIP("Ghostscript absent");
    }

    void arguments_sans_shell()
    {
        // The input name begins with "-x", so it would look like an option; the check below
        // requires it to come after -f, as the very last argument.
        const QStringList a = lecture_postscript::arguments("/d/-x.eps", "/t/pages.pdf", true);
        QVERIFY(a.contains("-dSAFER"));
        QVERIFY(a.contains("-dEPSCrop"));
        QCOMPARE(a.mid(a.size() - 2), (QStringList{"-f", "/d/-x.eps"}));
        QVERIFY(!lecture_postscript::arguments("a.ps", "b.pdf", false).contains("-dEPSCrop"));
        // EPS is recognised from the EPSF header even with a .ps extension, while a plain
        // PostScript header is not EPS.
        QVERIFY(lecture_postscript::est_eps(".ps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"));
        QVERIFY(!lecture_postscript::est_eps(".ps", "%!PS-Adobe-3.0\n"));
    }

    void pages_comme_ghostscript_les_montre_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("pages");
        QTest::newRow("PostScript de deux pages (ps2write)") << "deux.ps" << 2;
        QTest::newRow("EPS, sa boîte pour page (eps2write)") << "dessin.eps" << 1;
    }

    // Files written by Ghostscript itself from a PostScript drawing, read as
    // Ghostscript draws them.
    void pages_comme_ghostscript_les_montre()
    {
        QFETCH(QString, nom);
        QFETCH(int, pages);
        // The two-page source is the same drawing twice, so every page read can be checked against
        // the one reference picture.
        const QString source = ecrire("source.ps", pages == 2 ? DESSIN + DESSIN : DESSIN);
        const bool eps = nom.endsWith(".eps");
        const QString fichier = chemin(nom);
        // gs rewrites the source with ps2write or eps2write, so the file under test is one that
        // Ghostscript produced.
        QVERIFY(gs({eps ? "-sDEVICE=eps2write" : "-sDEVICE=ps2write", "-sOutputFile=" + fichier, source}));

        const QList<QImage> lu = images_de(aiguillage::charger(fichier));
        QCOMPARE(lu.size(), pages);
        const QImage attendue = vu_par_ghostscript(fichier, eps);
        QVERIFY(!attendue.isNull());
        // An A4 page at 96 dpi is roughly 794 × 1123 pixels; the bounding box must be smaller in
        // both directions.
        if (eps) // the bounding box, not an A4 page
            QVERIFY2(attendue.width() < 600 && attendue.height() < 1000, qPrintable(QString::number(attendue.width())));
        for (const QImage &page : lu) {
            QCOMPARE(page.size(), attendue.size());
            const int ecarts = differences(page, attendue);
            // Fewer than one pixel in 200 may differ: on an 800 × 1000 page, fewer than 4000.
            QVERIFY2(ecarts < page.width() * page.height() / 200, qPrintable(QString::number(ecarts)));
        }
    }

    void fichier_refuse_dit_pourquoi()
    {
        try {
            // Unbalanced braces make Ghostscript fail, and charger must turn that failure into an
            // ErreurLecture instead of returning pages.
            aiguillage::charger(ecrire("faux.ps", "%!PS\nceci n'est pas du PostScript } } {\n"));
            QFAIL("lu");
        } catch (const ErreurLecture &e) {
            QVERIFY2(e.message().startsWith("Ghostscript n'a pas pu lire ce fichier PostScript"), qPrintable(e.message()));
        }
    }

    void arret_demande_arrete_ghostscript()
    {
        // A program that never ends: only the stop can end its reading.
        const QString sans_fin = ecrire("sans_fin.ps", "%!PS\n{ 1 pop } loop\n");
        QString message;
        // The load runs on its own thread so the test thread can stop it through
        // requestInterruption; message stays empty unless an ErreurLecture is caught.
        std::unique_ptr<QThread> fil(QThread::create([&] {
            try {
                aiguillage::charger(sans_fin);
            } catch (const ErreurLecture &e) {
                message = e.message();
            }
        }));
        fil->start();
        QThread::msleep(1500); // Ghostscript is running by now
        QElapsedTimer chrono;
        chrono.start();
        // Timed from the request: the reader must notice the interruption and end within 3
        // seconds, though the wait allows up to 30.
        fil->requestInterruption();
        QVERIFY(fil->wait(30000));
        QVERIFY2(chrono.elapsed() < 3000, qPrintable(QString::number(chrono.elapsed())));
        // A stopped load must surface as an ErreurLecture with a message, not as a normal return.
        QVERIFY(!message.isEmpty());
        // No Ghostscript of this file is left running.
        QProcess ps;
        // pgrep -f matches whole command lines, which contain the file's path; empty output means
        // no process reading this file remains.
        ps.start("pgrep", {"-f", sans_fin});
        QVERIFY(ps.waitForFinished());
        QCOMPARE(ps.readAllStandardOutput(), QByteArray());
    }
};

QTEST_MAIN(TstLecturePostscript)
#include "tst_lecture_postscript.moc"
