/*
 * Tests the printing helpers: sheet ordering, choosing a page layout from a sheet size in points,
 * page-range selection, PDF naming and the save-dialog flow, setting a printer's page and
 * reporting any setting it refuses, installing a temporary PDF, and rendering a scene into a real
 * PDF. For the refusal tests, a printer built on a print engine that silently drops one property
 * key and a paint engine that draws nothing stands in for a driver. The dialog tests queue their
 * answers on a Pilote before calling the code that opens the dialogs, then check that every queued
 * step was used.
 */
#include "output/impression.h"
#include "support/pilote.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPdfDocument>
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace impression;

namespace {

// A print engine that refuses one kind of setting, as some printer drivers do;
// it keeps its page layout the way Qt's own engines do.
class MoteurCapricieux : public QPrintEngine
{
public:
    // refus_ is the single property key this engine ignores; the "rien" row passes PPK_CustomBase
    // so that none of the layout keys is refused.
    explicit MoteurCapricieux(QPrintEngine::PrintEnginePropertyKey refus) : refus_(refus) {}

    void setProperty(PrintEnginePropertyKey cle, const QVariant &valeur) override
    {
        // The value is dropped without any error, so a caller notices the refusal only by reading
        // the property back.
        if (cle == refus_)
            return;
        // All four layout keys write into one QPageLayout, so a size set first survives a later
        // orientation change, while PPK_QPageLayout replaces the whole layout, margins included.
        switch (cle) {
        case PPK_QPageSize: mise_en_page_.setPageSize(valeur.value<QPageSize>()); break;
        case PPK_Orientation: mise_en_page_.setOrientation(QPageLayout::Orientation(valeur.toInt())); break;
        case PPK_FullPage:
            // Only the mode changes; the 12-point margins stay stored and matter again if
            // StandardMode is set later.
            mise_en_page_.setMode(valeur.toBool() ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
            break;
        case PPK_QPageLayout: mise_en_page_ = valeur.value<QPageLayout>(); break;
        // Keys outside the layout are kept verbatim so property() returns whatever was last set.
        default: autres_[cle] = valeur;
        }
    }
    QVariant property(PrintEnginePropertyKey cle) const override
    {
        switch (cle) {
        case PPK_QPageSize: return QVariant::fromValue(mise_en_page_.pageSize());
        case PPK_Orientation: return int(mise_en_page_.orientation());
        case PPK_FullPage: return mise_en_page_.mode() == QPageLayout::FullPageMode;
        case PPK_QPageLayout: return QVariant::fromValue(mise_en_page_);
        // Margins are read back from the same layout, as a pair of margins and their unit.
        case PPK_QPageMargins: return QVariant::fromValue(std::pair<QMarginsF, QPageLayout::Unit>(
                                   mise_en_page_.margins(), mise_en_page_.units()));
        default: return autres_.value(cle);
        }
    }
    bool newPage() override { return true; }
    bool abort() override { return true; }
    // Every metric is 1; nothing is ever painted on this device.
    int metric(QPaintDevice::PaintDeviceMetric) const override { return 1; }
    QPrinter::PrinterState printerState() const override { return QPrinter::Idle; }

private:
    PrintEnginePropertyKey refus_;
    // The printer's default paper: Letter, portrait, with hardware margins.
    QPageLayout mise_en_page_{QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12)};
    QHash<int, QVariant> autres_;
};

// Accepts begin and end and draws nothing, giving the printer a paint engine that cannot fail.
class PeintreMuet : public QPaintEngine
{
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    Type type() const override { return QPaintEngine::User; }
};

class ImprimanteCapricieuse : public QPrinter
{
public:
    explicit ImprimanteCapricieuse(QPrintEngine::PrintEnginePropertyKey refus) : moteur_(refus)
    {
        // Both engines are members, created before this body runs, so the pointers are valid when
        // QPrinter receives them.
        setEngines(&moteur_, &peintre_);
    }

private:
    MoteurCapricieux moteur_;
    PeintreMuet peintre_;
};

} // namespace

class TstImpression : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void ordre_par_haut_puis_gauche()
    {
        // Index 3 sits highest (y = -10) and comes first; the other three share y = 0 and follow
        // by x: 0 (index 1), 651 (index 2), 1302 (index 0).
        const QList<QRectF> feuilles = {{1302, 0, 595, 842}, {0, 0, 595, 842}, {651, 0, 842, 595},
                                        {0, -10, 10, 10}};
        QCOMPARE(ordre_des_feuilles(feuilles), (QList<int>{3, 1, 2, 0}));
    }

    void mise_en_page_data()
    {
        QTest::addColumn<QSizeF>("feuille");
        QTest::addColumn<int>("taille");
        QTest::addColumn<bool>("portrait");
        // 842 x 595 is A4 with the sides swapped, so the same size id is expected with landscape
        // orientation.
        QTest::newRow("A4") << QSizeF(595, 842) << int(QPageSize::A4) << true;
        QTest::newRow("A4 couché") << QSizeF(842, 595) << int(QPageSize::A4) << false;
        QTest::newRow("A5") << QSizeF(420, 595) << int(QPageSize::A5) << true;
        QTest::newRow("A5 couché") << QSizeF(595, 420) << int(QPageSize::A5) << false;
        // A square matches no standard size, so Custom is expected, reported as portrait.
        QTest::newRow("carré") << QSizeF(500, 500) << int(QPageSize::Custom) << true;
        QTest::newRow("sur mesure") << QSizeF(283.5, 425.2) << int(QPageSize::Custom) << true;
    }
    void mise_en_page()
    {
        QFETCH(QSizeF, feuille);
        QFETCH(int, taille);
        QFETCH(bool, portrait);
        const QPageLayout page = impression::mise_en_page(feuille);
        QCOMPARE(int(page.pageSize().id()), taille);
        QCOMPARE(page.orientation() == QPageLayout::Portrait, portrait);
        const QSizeF pleine = page.fullRectPoints().size();
        // One point of slack, because the standard sizes are not whole points (A4 is about 595.28
        // x 841.89).
        QVERIFY(std::abs(pleine.width() - feuille.width()) <= 1);
        QVERIFY(std::abs(pleine.height() - feuille.height()) <= 1);
    }

    void selection_data()
    {
        QTest::addColumn<int>("de");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("nombre");
        QTest::addColumn<int>("premier"); // -1: nothing
        QTest::addColumn<int>("dernier");
        // A bound of 0 leaves that end open: 0 to 0 over 5 sheets gives indexes 0 to 4.
        QTest::newRow("tout") << 0 << 0 << 5 << 0 << 4;
        QTest::newRow("2 à 3") << 2 << 3 << 5 << 1 << 2;
        // Page numbers start at 1 and indexes at 0; 2 to 9 over 3 sheets is clipped to indexes 1
        // to 2.
        QTest::newRow("au-delà coupé") << 2 << 9 << 3 << 1 << 2;
        // A range that starts past the last sheet gives no selection at all.
        QTest::newRow("5 à 6 de 3") << 5 << 6 << 3 << -1 << -1;
        QTest::newRow("à partir de 3") << 3 << 0 << 4 << 2 << 3;
    }
    void selection()
    {
        QFETCH(int, de);
        QFETCH(int, a);
        QFETCH(int, nombre);
        QFETCH(int, premier);
        QFETCH(int, dernier);
        const auto s = impression::selection(de, a, nombre);
        // A premier of -1 in the data stands for an empty optional.
        QCOMPARE(s.has_value(), premier >= 0);
        if (s)
            QCOMPARE(*s, std::pair(premier, dernier));
    }

    void noms_de_pdf()
    {
        // Month, day, hour and minute are zero-padded, with "h" between hour and minute.
        QCOMPARE(nom_pdf_propose(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), QString("Velinor 2026-03-07 09h05.pdf"));
        QCOMPARE(avec_extension_pdf("/a/b"), QString("/a/b.pdf"));
        // The existing extension is recognised whatever its case, and only the final suffix
        // counts.
        QCOMPARE(avec_extension_pdf("/a/b.PDF"), QString("/a/b.PDF"));
        QCOMPARE(avec_extension_pdf("/a/b.pdf.txt"), QString("/a/b.pdf.txt.pdf"));
    }

    void remplacer_un_pdf_que_la_fenetre_n_a_pas_nomme_data()
    {
        QTest::addColumn<QString>("tape");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<int>("reponse"); // to the question, when one comes
        QTest::addColumn<QString>("attendu");
        QTest::newRow("refusé puis abandon") << "vacances" << true << int(QMessageBox::No) << "";
        QTest::newRow("accepté") << "vacances" << true << int(QMessageBox::Yes) << "vacances.pdf";
        QTest::newRow("nouveau nom") << "neuf" << false << 0 << "neuf.pdf";
    }
    void remplacer_un_pdf_que_la_fenetre_n_a_pas_nomme()
    {
        // "vacances" typed while "vacances.pdf" exists: the dialog checked "vacances" only.
        QFETCH(QString, tape);
        QFETCH(bool, existe);
        QFETCH(int, reponse);
        QFETCH(QString, attendu);
        QTemporaryDir dossier;
        // The file the dialog never saw: it is the typed name with ".pdf" added.
        const QString complet = dossier.filePath(tape + ".pdf");
        if (existe) {
            QFile f(complet);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        QWidget parent;
        Pilote p;
        // The dialog returns the path without an extension, so only fichier_pdf can find the
        // existing file.
        p.puis(Pilote::fichier(dossier.filePath(tape)));
        if (existe)
            p.puis(p.repondre(QMessageBox::StandardButton(reponse)));
        // A refusal sends the user back to the file dialog, which is then cancelled, so an empty
        // path is expected.
        if (reponse == QMessageBox::No)
            p.puis(Pilote::annuler_fichier()); // the dialog comes back; the user gives up
        const QString chemin = fichier_pdf(&parent);
        // On failure, the message gives how many scripted steps were never used.
        QVERIFY2(p.fini(), qPrintable(QString::number(p.restantes())));
        QCOMPARE(chemin, attendu.isEmpty() ? QString() : dossier.filePath(attendu));
        // Each question is logged as title and text joined by "|".
        QCOMPARE(p.journal, existe ? QStringList{"Imprimer en PDF|« vacances.pdf » existe déjà.\n"
                                                 "Voulez-vous le remplacer ?"}
                                   : QStringList());
    }

    void page_reglee_en_trois_temps_sur_un_pdf()
    {
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        // An empty string means every setting was accepted; 595 x 420 must become A5 landscape.
        QCOMPARE(regler_page(imprimante, QSizeF(595, 420)), QString());
        const QPageLayout l = imprimante.pageLayout();
        QCOMPARE(l.pageSize().id(), QPageSize::A5);
        QCOMPARE(l.orientation(), QPageLayout::Landscape);
        QVERIFY(imprimante.fullPage());
        // Full-page mode makes the printable rectangle the whole sheet, with no margins left.
        QCOMPARE(imprimante.pageRect(QPrinter::Point), QRectF(0, 0, 595, 420));
    }

    void refus_de_l_imprimante_data()
    {
        QTest::addColumn<int>("refus");
        QTest::addColumn<QSizeF>("feuille");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("rien") << int(QPrintEngine::PPK_CustomBase) << QSizeF(595, 420) << "";
        // A5 portrait differs from the engine's default Letter, so the dropped size shows on
        // reading back.
        QTest::newRow("format") << int(QPrintEngine::PPK_QPageSize) << QSizeF(420, 595) << "le format de papier A5";
        // The engine starts in portrait, so only a landscape sheet reveals a dropped orientation.
        QTest::newRow("orientation") << int(QPrintEngine::PPK_Orientation) << QSizeF(842, 595)
                                     << "l'orientation paysage";
        QTest::newRow("pleine page") << int(QPrintEngine::PPK_FullPage) << QSizeF(595, 842)
                                     << "l'impression en pleine page";
        // The whole layout at once, zero margins included, is what such printers drop.
        QTest::newRow("mise en page d'un bloc") << int(QPrintEngine::PPK_QPageLayout) << QSizeF(595, 420) << "";
    }
    void refus_de_l_imprimante()
    {
        QFETCH(int, refus);
        QFETCH(QSizeF, feuille);
        QFETCH(QString, attendu);
        ImprimanteCapricieuse imprimante{QPrintEngine::PrintEnginePropertyKey(refus)};
        QCOMPARE(regler_page(imprimante, feuille), attendu);
        if (attendu.isEmpty()) {
            const QPageLayout l = imprimante.pageLayout();
            // Sizes are compared by dimensions, not by id, since the engine stores only what it
            // was given.
            QVERIFY(l.pageSize().isEquivalentTo(impression::mise_en_page(feuille).pageSize()));
            QCOMPARE(l.orientation(), impression::mise_en_page(feuille).orientation());
            QVERIFY(imprimante.fullPage());
        }
    }

    void pdf_provisoire_data()
    {
        QTest::addColumn<int>("pages_ecrites");
        QTest::addColumn<bool>("coupe"); // the file cut short, as a full disk leaves it
        QTest::addColumn<bool>("installe");
        // installer(2) expects two pages; a cut-short file or a file with one page must leave the
        // destination as it was.
        QTest::newRow("complet") << 2 << false << true;
        QTest::newRow("coupé") << 2 << true << false;
        QTest::newRow("pages manquantes") << 1 << false << false;
    }
    void pdf_provisoire()
    {
        QFETCH(int, pages_ecrites);
        QFETCH(bool, coupe);
        QFETCH(bool, installe);
        QTemporaryDir dossier;
        const QString destination = dossier.filePath("sortie.pdf");
        {
            // The old content "ancien" lets the test check that a failed install leaves the
            // destination untouched.
            QFile f(destination);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        {
            PdfProvisoire provisoire(destination);
            QVERIFY(!provisoire.chemin().isEmpty());
            // The temporary file must live beside the destination.
            QCOMPARE(QFileInfo(provisoire.chemin()).absolutePath(), QFileInfo(destination).absolutePath());
            QGraphicsScene scene;
            scene.addRect(0, 0, 595, 842, Qt::NoPen, Qt::red);
            QPrinter imprimante(QPrinter::HighResolution);
            imprimante.setOutputFormat(QPrinter::PdfFormat);
            imprimante.setOutputFileName(provisoire.chemin());
            QVERIFY(rendre(imprimante, scene, QList<QRectF>(pages_ecrites, QRectF(0, 0, 595, 842))));
            if (coupe) {
                QFile f(provisoire.chemin());
                // Cutting the last 40 bytes removes the end of the PDF, as an interrupted write
                // does.
                QVERIFY(f.resize(f.size() - 40));
            }
            QCOMPARE(provisoire.installer(2), installe);
        }
        // Only the destination is left in the folder: the new PDF, or the old file untouched.
        QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sortie.pdf"});
        // The destination must hold a full two-page PDF exactly when the install succeeded.
        QCOMPARE(pdf_complet(destination, 2), installe);
        if (!installe) {
            QFile f(destination);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("ancien"));
        }
    }

    void rendu_dans_un_vrai_pdf()
    {
        // Two sheets side by side; the first decides the page, the second is scaled to fit.
        QGraphicsScene scene;
        scene.addRect(0, 0, 842, 595, Qt::NoPen, Qt::white);
        scene.addRect(100, 100, 200, 100, Qt::NoPen, Qt::red);
        // The second sheet (x 900 to 1320) is narrower and taller than the page; the gap from 842
        // to 900 belongs to neither sheet.
        scene.addRect(900, 0, 420, 595, Qt::NoPen, Qt::white);
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        const QString chemin = dossier_.filePath("sortie.pdf");
        imprimante.setOutputFileName(chemin);
        imprimante.setFullPage(true);
        // The page layout comes from the first sheet, 842 x 595 landscape.
        QVERIFY(imprimante.setPageLayout(impression::mise_en_page(QSizeF(842, 595))));
        QVERIFY(rendre(imprimante, scene, {QRectF(0, 0, 842, 595), QRectF(900, 0, 420, 595)}));

        QPdfDocument pdf;
        QCOMPARE(pdf.load(chemin), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const QSizeF taille = pdf.pagePointSize(i);
            // Both pages must be 842 x 595 points, showing that the second sheet was fitted to the
            // first sheet's page.
            QVERIFY2(std::abs(taille.width() - 842) < 1 && std::abs(taille.height() - 595) < 1,
                     qPrintable(QString("%1 x %2").arg(taille.width()).arg(taille.height())));
        }
        // Rendering at 842 x 595 pixels makes one pixel one point: (200, 150) lies inside the red
        // rectangle spanning 100–300 by 100–200, and (600, 400) lies outside it on white.
        const QImage page = pdf.render(0, QSize(842, 595));
        QCOMPARE(page.pixelColor(200, 150), QColor(Qt::red));
        QCOMPARE(page.pixelColor(600, 400), QColor(Qt::white));
    }

    void peintre_impossible()
    {
        QGraphicsScene scene;
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        // The folder "absent" does not exist, so the PDF file cannot be opened for writing.
        imprimante.setOutputFileName(dossier_.filePath("absent/sortie.pdf"));
        // Any warning Qt prints about the failed open is expected and must not fail the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QVERIFY(!rendre(imprimante, scene, {QRectF(0, 0, 595, 842)}));
    }
};

QTEST_MAIN(TstImpression)
#include "tst_impression.moc"
