/*
 * Runs the layout workshop (PrintEditorDialog) and its home window end to end. Covered: the print
 * loop and its doors, PDF and system-printer output, .velinor save and reopen, and background
 * additions. Dialogs are driven by a Pilote: steps queued with puis are played in order on the
 * widgets that appear during a blocking call. fini and restantes tell whether every step was used,
 * and journal keeps the "title|text" of the message boxes it answered. HOME points into a
 * temporary folder, so config reads and writes stay there. Results are checked on rendered PDF
 * pages, scene rectangles, item positions and saved files.
 */
#include "app/config.h"
#include "home/main_window.h"
#include "import/aiguillage.h"
#include "import/origines.h"
#include "output/apres_impression.h"
#include "output/fichier_velinor.h"
#include "output/ouverture_velinor.h"
#include "chrome/attente.h"
#include "support/bruit.h"
#include "support/pilote.h"
#include "support/plafond_memoire.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThreadPool>
#include <QSaveFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Each photo is filled with one colour, so any pixel sampled inside it tells which photo landed
// where.
QPixmap photo(QColor couleur, QSize taille = {400, 300})
{
    QPixmap p(taille);
    p.fill(couleur);
    return p;
}

// Pixels that no encoder squeezes: a save of it takes a while.
QPixmap bruit(int w, int h)
{
    return QPixmap::fromImage(image_bruit(w, h));
}

QString porte(int code)
{
    // Doors are found by the object name "porte_<code>", as the dialogs name them.
    return QStringLiteral("porte_%1").arg(code);
}

} // namespace

class TstBoucle : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // A workshop of the home window, with two photos on page 1.
    std::unique_ptr<PrintEditorDialog> atelier(MainWindow &accueil)
    {
        // Red is given first and blue second. The loader passes paths to aiguillage::charger, so
        // additions read real files.
        auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{photo(Qt::red), photo(Qt::blue)}, &accueil);
        a->set_chargeur([](const QString &c) { return aiguillage::charger(c); });
        return a;
    }

    // A sheet of the workshop as it prints, one pixel per point.
    static QImage rendu(PrintEditorDialog &a, int feuille)
    {
        // The image is one pixel per point of the sheet's scene rectangle. For example, an A5
        // landscape sheet gives 595 × 420 pixels. The white fill makes empty areas compare equal
        // between renders.
        const QRectF r = a.papers[feuille]->scene_page_rect();
        QImage image(r.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter peintre(&image);
        a.scene->render(&peintre, QRectF(QPointF(), r.size()), r);
        return image;
    }

private slots:
    void initTestCase()
    {
        // HOME is set before recharger, so the configuration is read from and written to the
        // temporary folder. ouvrir_pdf_apres is set to false before any test prints.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("ouvrir_pdf_apres", false);
    }

    void portes_de_la_boucle_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<bool>("termine"); // the application was ended
        QTest::addColumn<int>("impressions");
        QTest::newRow("retour") << "retour" << false << 0;
        QTest::newRow("destination annulée puis retour") << "annule" << false << 0;
        QTest::newRow("imprimé puis revenir puis retour") << "revenir" << false << 1;
        QTest::newRow("imprimé puis quitter") << "quitter" << true << 1;
        QTest::newRow("imprimé puis nouveau") << "nouveau" << false << 1;
        QTest::newRow("sauver annulé puis sauver") << "sauver" << true << 1;
    }
    void portes_de_la_boucle()
    {
        QFETCH(QString, cas);
        QFETCH(bool, termine);
        QFETCH(int, impressions);
        MainWindow accueil;
        accueil.show();
        int fins = 0;
        // The real quit action is replaced by a counter, so the test process keeps running. fins
        // counts how often the application would have ended.
        accueil.quitter_application = [&] { ++fins; };
        auto a = atelier(accueil);
        const QString pdf = dossier_.filePath(cas + ".pdf");
        const QString velinor = dossier_.filePath(cas + "_mise");
        Pilote p;
        auto imprimer_pdf = [&] {
            p.puis(Pilote::cliquer("imprimer"))
                .puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF)))
                .puis(Pilote::fichier(pdf));
        };
        if (cas == "retour") {
            // Leaving the workshop asks for confirmation, which is answered Yes.
            p.puis(Pilote::cliquer("retour")).puis(p.repondre(QMessageBox::Yes));
        } else if (cas == "annule") {
            // Escape on the destination dialog prints nothing, and the loop returns to the
            // workshop.
            p.puis(Pilote::cliquer("imprimer"))
                .puis(Pilote::echap("Imprimer — Velinor"))
                .puis(Pilote::cliquer("retour"))
                .puis(p.repondre(QMessageBox::Yes));
        } else if (cas == "revenir") {
            imprimer_pdf();
            // Escape on the after-print dialog is expected to act as the return to the workshop.
            p.puis(Pilote::echap("Impression lancée")).puis(Pilote::cliquer("retour")).puis(p.repondre(QMessageBox::Yes));
        } else if (cas == "quitter") {
            imprimer_pdf();
            p.puis(Pilote::cliquer(porte(ApresImpressionDialog::QUITTER)));
        } else if (cas == "nouveau") {
            imprimer_pdf();
            p.puis(Pilote::cliquer(porte(ApresImpressionDialog::NOUVEAU)));
        } else if (cas == "sauver") {
            imprimer_pdf();
            // The first save's file dialog is cancelled, which brings the doors back. The second
            // save then writes the file, and the loop ends the application.
            p.puis(Pilote::cliquer(porte(ApresImpressionDialog::SAUVER)))
                .puis(Pilote::annuler_fichier())
                .puis(Pilote::cliquer(porte(ApresImpressionDialog::SAUVER)))
                .puis(Pilote::fichier(velinor));
        }
        // The call blocks for the whole loop while the Pilote plays the queued steps.
        accueil.boucle_mise_en_page(a.get());
        // On failure, the message reports how many queued steps were never played.
        QVERIFY2(p.fini(), qPrintable(QString("%1 étape(s) non jouée(s)").arg(p.restantes())));
        QCOMPARE(fins, termine ? 1 : 0);
        QCOMPARE(a->sortie_demandee, termine);
        QCOMPARE(accueil.isVisible(), !termine);
        // A PDF exists only in the cases that printed.
        QCOMPARE(QFile::exists(pdf), impressions > 0);
        if (cas == "sauver")
            QVERIFY(QFile::exists(velinor + ".velinor"));
    }

    void impression_d_une_mise_en_page_melangee()
    {
        // Into a PDF, sheets of three shapes each keep their own size, in row order.
        MainWindow accueil;
        auto a = atelier(accueil);
        // Three sheets: A4 portrait (595 × 842 points), A4 landscape, and A5 portrait (420 × 595).
        a->restore_sheets({{595, 842}, {842, 595}, {420, 595}});
        const QList<ResizablePixmapItem *> elements = a->_items();
        // The topmost item is moved onto the third sheet, 10 points in from its corner.
        elements[0]->setPos(a->papers[2]->scene_page_rect().topLeft() + QPointF(10, 10));
        const QString pdf = dossier_.filePath("melange.pdf");
        Pilote p;
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF))).puis(Pilote::fichier(pdf));
        // print_final starts at the destination dialog, without the workshop's own "imprimer"
        // button.
        QVERIFY(accueil.print_final(a.get()));
        QVERIFY(p.fini());
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 3);
        const QList<QSizeF> tailles = {{595, 842}, {842, 595}, {420, 595}};
        for (int i = 0; i < 3; ++i) {
            const QSizeF t = document.pagePointSize(i);
            // Each page size must match within one point.
            QVERIFY(std::abs(t.width() - tailles[i].width()) < 1 && std::abs(t.height() - tailles[i].height()) < 1);
        }
        // The A5 page holds its image at its own place, unscaled.
        const QImage page3 = document.render(2, QSize(420, 595));
        // Pixel (20, 20) lies 10 points inside the moved photo's corner. Either photo colour is
        // accepted.
        QColor c = page3.pixelColor(20, 20);
        QVERIFY2(c.blue() > 200 && c.red() < 60 || c.red() > 200 && c.blue() < 60, qPrintable(c.name()));
        // Outlines are back on screen after printing.
        for (PaperItem *f : a->papers)
            QVERIFY(f->pen().style() != Qt::NoPen);
    }

    void impression_pendant_qu_un_ajout_se_termine()
    {
        // An addition lands while the PDF file dialog is open and rebuilds every sheet:
        // the pages printed are still the sheets as they were when printing was asked.
        const QString ajout = dossier_.filePath("ajout.png");
        QVERIFY(photo(Qt::green).save(ajout));
        MainWindow accueil;
        auto a = atelier(accueil);
        a->ajouter_feuilles(1);
        const QList<ResizablePixmapItem *> elements = a->_items(); // topmost first: blue, red
        // Red goes on sheet 1 and blue on sheet 2, each 10 points in.
        elements[1]->setPos(a->papers[0]->scene_page_rect().topLeft() + QPointF(10, 10));
        elements[0]->setPos(a->papers[1]->scene_page_rect().topLeft() + QPointF(10, 10));
        std::atomic<bool> libre{false};
        // The loader blocks until libre is set, so the addition is still pending when printing
        // starts.
        a->set_chargeur([&libre](const QString &c) {
            while (!libre)
                QThread::msleep(5);
            return aiguillage::charger(c);
        });
        Pilote p;
        p.puis(Pilote::fichier(ajout));
        a->ajouter_document();
        QVERIFY(p.fini());
        QVERIFY(a->chargement_en_cours());

        const QString pdf = dossier_.filePath("pendant_ajout.pdf");
        PrintEditorDialog *brut = a.get();
        // The step waits for the PDF file dialog and releases the loader. It returns false until
        // the addition has delivered its third sheet, and only then chooses the file.
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF))).puis([&, brut](QWidget *w) {
            if (!qobject_cast<QFileDialog *>(w))
                return false;
            libre = true;
            if (brut->papers.size() != 3) // not yet delivered: the dialog stays open
                return false;
            return Pilote::fichier(pdf)(w);
        });
        QVERIFY(accueil.print_final(a.get()));
        QVERIFY(p.fini());
        QCOMPARE(a->papers.size(), 3);
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        // Two pages, not three: the sheet the addition delivered during the file dialog is not
        // printed.
        QCOMPARE(document.pageCount(), 2);
        // Point (100, 100) lies inside each 400 × 300 photo placed 10 points in.
        const QColor un = document.render(0, QSize(595, 842)).pixelColor(100, 100);
        const QColor deux = document.render(1, QSize(595, 842)).pixelColor(100, 100);
        QVERIFY2(un.red() > 200 && un.blue() < 60, qPrintable(un.name()));
        QVERIFY2(deux.blue() > 200 && deux.red() < 60, qPrintable(deux.name()));
    }

    void plage_de_pages_par_la_fenetre_d_impression()
    {
        // Five sheets, each with its own colour; the system dialog asks for pages 2 to 3 into a file.
        MainWindow accueil;
        const QList<QColor> couleurs = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
        QList<QPixmap> photos;
        for (const QColor &c : couleurs)
            photos << photo(c);
        PrintEditorDialog a(photos, &accueil);
        a.ajouter_feuilles(4);
        const QList<ResizablePixmapItem *> elements = a._items(); // topmost first
        for (int i = 0; i < 5; ++i) {
            // _items is topmost first and the last photo given is on top, so elements[4 - i] is
            // photos[i]. Sheet i therefore gets couleurs[i], scaled to fill the A4 page.
            elements[4 - i]->_set_display_size(595, 842);
            elements[4 - i]->setPos(a.papers[i]->scene_page_rect().topLeft());
        }
        const QString pdf = dossier_.filePath("plage.pdf");
        Pilote p;
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::IMPRIMANTE))).puis([pdf](QWidget *w) {
            auto *d = qobject_cast<QPrintDialog *>(w);
            if (!d)
                return false;
            // These object names belong to Qt's own print dialog. If any is missing, the step
            // returns false and waits.
            auto *imprimantes = d->findChild<QComboBox *>("printers");
            auto *plage = d->findChild<QRadioButton *>("printRange");
            auto *de = d->findChild<QSpinBox *>("from");
            auto *a = d->findChild<QSpinBox *>("to");
            auto *fichier = d->findChild<QLineEdit *>("filename");
            if (!imprimantes || !plage || !de || !a || !fichier)
                return false;
            imprimantes->setCurrentIndex(imprimantes->count() - 1); // "Print to File (PDF)"
            fichier->setText(pdf);
            plage->setChecked(true);
            de->setValue(2);
            a->setValue(3);
            // accept is queued, so this step returns before the dialog closes.
            QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "accept"); });
            return true;
        });
        QVERIFY(accueil.print_final(&a));
        QVERIFY(p.fini());
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 2);
        // Photos travel as JPEG: colours come back within a few units.
        const QColor deux = document.render(0, QSize(119, 168)).pixelColor(60, 84);
        const QColor trois = document.render(1, QSize(119, 168)).pixelColor(60, 84);
        QVERIFY2(deux.green() > 240 && deux.red() < 15 && deux.blue() < 15, qPrintable(deux.name()));
        QVERIFY2(trois.blue() > 240 && trois.red() < 15 && trois.green() < 15, qPrintable(trois.name()));
    }

    void impression_impossible_n_est_pas_un_succes()
    {
        MainWindow accueil;
        auto a = atelier(accueil);
        // The name chosen gets ".pdf", which names a folder: the PDF cannot be opened.
        QVERIFY(QDir(dossier_.path()).mkpath("verrou.pdf"));
        Pilote p;
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF)))
            .puis(Pilote::fichier(dossier_.filePath("verrou")))
            .puis(p.message());
        QVERIFY(!accueil.print_final(a.get()));
        QVERIFY(p.fini());
        // journal entry 0 is the message box's title and text joined by '|'.
        QVERIFY(p.journal.value(0).startsWith("Impression impossible|"));
    }

    void disque_plein_n_est_pas_un_succes()
    {
        // A real full disk: a small tmpfs, or where mounting is not allowed, a file size limit
        // that makes the system refuse the writes the same way.
        QTemporaryDir point;
        // mount needs privileges. When it fails, RLIMIT_FSIZE is lowered to 192 KiB instead.
        // SIGXFSZ is ignored so that an oversized write fails with an error rather than killing
        // the process.
        const bool monte = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=192k", "tmpfs", point.path()}) == 0;
        struct rlimit avant {};
        if (!monte) {
            getrlimit(RLIMIT_FSIZE, &avant);
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limite = avant;
            limite.rlim_cur = 192 * 1024;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &limite) == 0);
        }
        // The guard unmounts or restores the previous limit even when a QVERIFY returns early.
        auto retablir = qScopeGuard([&] {
            if (monte)
                QProcess::execute("umount", {point.path()});
            else
                setrlimit(RLIMIT_FSIZE, &avant);
        });
        // A noisy photo compresses badly: its PDF needs more than the room there is.
        QImage bruit(1200, 900, QImage::Format_RGB32);
        QRandomGenerator alea(7);
        for (int y = 0; y < bruit.height(); ++y)
            for (int x = 0; x < bruit.width(); ++x)
                bruit.setPixel(x, y, alea.generate() | 0xff000000);
        MainWindow accueil;
        PrintEditorDialog a(QList<QPixmap>{QPixmap::fromImage(bruit)}, &accueil);
        // The photo is shown at full A4 size.
        a._items().first()->_set_display_size(595, 842);
        const QString pdf = point.filePath("plein.pdf");
        Pilote p;
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF))).puis(Pilote::fichier(pdf)).puis(p.message());
        QVERIFY(!accueil.print_final(&a));
        QVERIFY(p.fini());
        QVERIFY2(p.journal.value(0).startsWith("Impression impossible|Le fichier PDF n'a pas pu être écrit"),
                 qPrintable(p.journal.value(0)));
        // Nothing half-written is left behind.
        QCOMPARE(QDir(point.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void aller_retour_velinor()
    {
        MainWindow accueil;
        const QPixmap rouge = photo(Qt::red), bleue = photo(Qt::blue);
        // The blue photo's origin is recorded as page 2 of 5 of a PDF path, and the reopened item
        // must carry it.
        origines::noter(bleue, "/docs/rapport.pdf", 2, 5);
        auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{rouge, bleue}, &accueil);
        a->choisir_format("A5");
        a->_toggle_orientation();
        // With A5 landscape and two added sheets, the layout has three 595 × 420 sheets.
        a->ajouter_feuilles(2);
        const QList<ResizablePixmapItem *> elements = a->_items(); // topmost first: blue, red
        elements[1]->poser_taille_exacte(130, 40);
        // The red item gets an exact size and a fractional position, to check that both come back
        // unrounded.
        elements[1]->setPos(700.5, 33.25);
        elements[0]->setPos(710, 40); // blue above red, overlapping
        const QString chemin = dossier_.filePath("aller.velinor");
        QVERIFY(a->enregistrer_sous(chemin));
        QVERIFY(a->est_enregistre());

        const QImage avant = rendu(*a, 1);

        const auto b = fichier_velinor::ouvrir(chemin, &accueil);
        QVERIFY(b);
        QCOMPARE(b->papers.size(), 3);
        QCOMPARE(b->nom_format(), QString("A5"));
        QVERIFY(!b->est_portrait());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(b->papers[i]->scene_page_rect(), QRectF(i * (595 + 56), 0, 595, 420));
        const QList<ResizablePixmapItem *> relus = b->_items(); // topmost first, as saved: blue, red
        QCOMPARE(relus.size(), 2);
        QCOMPARE(relus[1]->pos(), QPointF(700.5, 33.25));
        QCOMPARE(relus[1]->rect.size(), QSizeF(130, 40));
        QCOMPARE(relus[0]->pos(), QPointF(710, 40));
        QCOMPARE(relus[0]->origine->chemin, QString("/docs/rapport.pdf"));
        QCOMPARE(relus[0]->origine->page, 2);
        QCOMPARE(relus[0]->origine->pages, 5);
        QVERIFY(!relus[1]->origine);
        // The overlap shows the same image on top as before saving.
        const QImage apres = rendu(*b, 1);
        // (70, 50) on sheet 1 lies inside both the red and the blue item, so it shows whichever is
        // on top.
        const QPoint recouvrement(60 + 10, 40 + 10); // (710, 40) on the sheet at 651, plus a margin
        QCOMPARE(avant.pixelColor(recouvrement), QColor(Qt::blue));
        QCOMPARE(apres.pixelColor(recouvrement), QColor(Qt::blue));
        QCOMPARE(apres, avant);
        QVERIFY(b->_rien_a_perdre());
        relus[0]->moveBy(5, 0);
        // The move is validated into the history so that _rien_a_perdre sees it.
        b->_valider_historique();
        QVERIFY(!b->_rien_a_perdre());
    }

    void feuilles_sur_mesure_rouvertes_sans_derive()
    {
        // Twenty 100 × 150 mm sheets: their sides are not whole points, and the
        // twentieth lies thousands of points away, where any rounding adds up.
        MainWindow accueil;
        auto a = atelier(accueil);
        // One millimetre is 72 / 25.4 ≈ 2.8346 points, so a 100 × 150 mm sheet is about 283.46 ×
        // 425.20 points.
        const double mm = 72 / 25.4;
        a->_appliquer_format(PrintEditorDialog::_nom_du_format(100 * mm, 150 * mm), QSizeF(100 * mm, 150 * mm));
        a->ajouter_feuilles(19);
        QCOMPARE(a->papers.size(), 20);
        ResizablePixmapItem *photo = a->_items().first();
        // A fractional offset is used on the twentieth sheet, the farthest from the origin.
        photo->setPos(a->papers[19]->scene_page_rect().topLeft() + QPointF(12.5, 30.25));
        const QString chemin = dossier_.filePath("sur_mesure.velinor");
        QVERIFY(a->enregistrer_sous(chemin));

        const auto b = fichier_velinor::ouvrir(chemin, &accueil);
        QVERIFY(b);
        QCOMPARE(b->papers.size(), 20);
        QCOMPARE(b->nom_format(), a->nom_format());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(b->papers[i]->scene_page_rect(), a->papers[i]->scene_page_rect());
        const QPointF coin = b->papers[19]->scene_page_rect().topLeft();
        // After reopening, the offset from the sheet's corner must be exactly the one set.
        QCOMPARE(b->_items().first()->pos() - coin, QPointF(12.5, 30.25));
        QCOMPARE(rendu(*b, 19), rendu(*a, 19));
    }

    void ajout_termine_pendant_une_sauvegarde()
    {
        // An addition ends while a save writes: its warning and its sheet wait for the
        // save's end (nobody could answer meanwhile), and its pages do not pass for saved.
        const QString bonne = dossier_.filePath("ajout_pendant.png");
        QVERIFY(photo(Qt::green).save(bonne));
        const QString abimee = dossier_.filePath("ajout_absent.png"); // gone since it was chosen
        MainWindow accueil;
        // A large noisy photo makes the save slow enough for the addition to end while it writes.
        PrintEditorDialog a(QList<QPixmap>{bruit(3000, 2500)}, &accueil);
        a.show();
        std::atomic<bool> libre{false}, charge{false};
        a.set_chargeur([&](const QString &c) {
            // As each loader call returns, charge is set to whether that call was for abimee.
            const auto fin = qScopeGuard([&] { charge = c == abimee; });
            while (!libre)
                QThread::msleep(2);
            return aiguillage::charger(c);
        });
        a.ajouter_chemins({bonne, abimee});
        QVERIFY(a.chargement_en_cours());
        // The sheet count is taken before the addition delivers anything.
        const int feuilles = int(a.papers.size());

        bool sauvegarde_finie = false, avertissement_pendant = false;
        Pilote p;
        // This step records whether the warning appeared before the save returned, then answers
        // it.
        p.puis([&](QWidget *w) {
            if (!qobject_cast<QMessageBox *>(w))
                return false;
            avertissement_pendant = !sauvegarde_finie;
            return p.message()(w);
        });
        // Let go once the save's waiting loop runs: the batch ends while the file is written.
        QTimer::singleShot(0, &a, [&] { libre = true; });
        const QString chemin = dossier_.filePath("pendant_ajout.velinor");
        QVERIFY(a.enregistrer_sous(chemin));
        sauvegarde_finie = true;
        QVERIFY(charge);
        // Right after the save, the addition's sheet has not been added yet.
        QCOMPARE(a.papers.size(), feuilles);

        QTRY_VERIFY(p.fini());
        QVERIFY(!avertissement_pendant);
        QVERIFY2(p.journal.value(0).startsWith("Fichiers non chargés|"), qPrintable(p.journal.value(0)));
        // Only the good file loads: one new sheet and one new item.
        QTRY_COMPARE(a.papers.size(), feuilles + 1);
        QCOMPARE(a._items().size(), 2);
        // The file saved holds only the workshop's original element.
        QCOMPARE(fichier_velinor::lire(chemin).elements.size(), 1);
        a._valider_historique();
        // The added page is not in the file, so the workshop is not saved.
        QVERIFY(!a.est_enregistre());
        QVERIFY(!a._rien_a_perdre());
    }

    void memoire_epuisee_pendant_une_sauvegarde()
    {
        // Memory runs short inside an encoding task: the user is told, the workshop stays
        // as it was, unsaved, and the file it would have replaced is untouched.
        MainWindow accueil;
        // At four bytes per pixel, a 4000 × 4000 photo is about 64 MB, well above the 24 MiB cap
        // (24 << 20 = 25,165,824 bytes) set below.
        PrintEditorDialog a(QList<QPixmap>{photo(Qt::darkGreen, {4000, 4000})}, &accueil);
        a.show();
        const QString chemin = dossier_.filePath("memoire.velinor");
        {
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        // A first save outside the cap lets the pool's threads start before memory is limited.
        QVERIFY(a.enregistrer_sous(dossier_.filePath("echauffement.velinor"))); // the threads exist now
        a._items().first()->moveBy(10, 0);
        // The change makes the workshop differ from its last save, so the next save has something
        // to write.
        a._valider_historique();
        // What the pool still frees of the first save would loosen the cap.
        QThreadPool::globalInstance()->waitForDone();
        Pilote p;
        p.puis(p.message());
        bool ok;
        {
            // The cap is scoped to this block, so it is lifted before the checks and the final
            // save.
            PlafondMemoire plafond(24 << 20);
            QVERIFY(plafond.actif());
            ok = a.enregistrer_sous(chemin);
        }
        QVERIFY(!ok);
        QTRY_VERIFY(p.fini());
        QCOMPARE(p.journal.value(0),
                 QString("Sauvegarde impossible|L'enregistrement de « %1 » a échoué :\nla mémoire manque").arg(chemin));
        QVERIFY(!a.est_enregistre());
        QVERIFY(a.isVisible());
        QCOMPARE(a._items().size(), 1);
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The previous file's content is unchanged.
        QCOMPARE(f.readAll(), QByteArray("ancien"));
        // Memory back, the same workshop saves.
        QVERIFY(a.enregistrer_sous(chemin));
        QVERIFY(a.est_enregistre());
    }

    void impression_pdf_hors_du_fil_de_l_interface()
    {
        // Eight sheets, each with its own photo to encode: the window keeps running
        // while the PDF is written, and the waiting card counts the sheets.
        MainWindow accueil;
        accueil.show();
        const QList<QColor> couleurs = {Qt::red, Qt::green, Qt::blue, Qt::cyan,
                                        Qt::magenta, Qt::yellow, Qt::darkRed, Qt::darkBlue};
        QList<QPixmap> photos;
        for (int i = 0; i < couleurs.size(); ++i) {
            photos << photo(couleurs[i], {2400, 1600});
            origines::noter(photos.last(), QString("/absent/photo%1.jpg").arg(i), 1, 1);
        }
        PrintEditorDialog a(photos, &accueil);
        a.ajouter_feuilles(int(couleurs.size()) - 1);
        QList<qint64> cles;
        // Each photo's image cacheKey identifies the photo, so an item can be matched back to its
        // index and placed on sheet i.
        for (const QPixmap &ph : photos)
            cles << ph.toImage().cacheKey();
        for (ResizablePixmapItem *e : a._items()) {
            const int i = int(cles.indexOf(e->original.image().cacheKey()));
            QVERIFY(i >= 0);
            e->setPos(a.papers[i]->scene_page_rect().topLeft() + QPointF(50, 50));
        }
        auto *attente = accueil.findChild<LoadingOverlay *>();
        QVERIFY(attente);
        QStringList vus;
        QTimer guet;
        // Every 2 ms the watcher records each new "Impression" text. It can only fire if the
        // interface thread's event loop runs during print_final.
        connect(&guet, &QTimer::timeout, this, [&] {
            const QString texte = attente->message()->text();
            if (texte.startsWith("Impression") && !vus.contains(texte))
                vus << texte;
        });
        guet.start(2);
        const QString pdf = dossier_.filePath("huit.pdf");
        Pilote p;
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF))).puis(Pilote::fichier(pdf));
        QVERIFY(accueil.print_final(&a));
        guet.stop();
        QVERIFY(p.fini());
        // The interface thread ran while the sheets were written, and saw them counted.
        QVERIFY2(vus.size() >= 3, qPrintable(vus.join(" | ")));
        for (const QString &texte : vus)
            QVERIFY2(QRegularExpression("^Impression… [0-8] / 8 feuilles$").match(texte).hasMatch(), qPrintable(texte));
        QVERIFY(!attente->isVisible() && !attente->en_attente());
        QPdfDocument document;
        QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 8);
        for (int i = 0; i < 8; ++i) {
            const QColor c = document.render(i, QSize(595, 842)).pixelColor(200, 200);
            const QColor attendu = couleurs[i];
            // A tolerance of 40 per channel allows for JPEG compression.
            QVERIFY2(std::abs(c.red() - attendu.red()) < 40 && std::abs(c.green() - attendu.green()) < 40
                         && std::abs(c.blue() - attendu.blue()) < 40,
                     qPrintable(QString("%1: %2").arg(i).arg(c.name())));
        }
    }

    void sauvegarde_sans_extension_demande_avant_de_remplacer()
    {
        // "vacances" typed while "vacances.velinor" exists: asked, refused, then the user gives up.
        MainWindow accueil;
        auto a = atelier(accueil);
        const QString existant = dossier_.filePath("vacances.velinor");
        {
            QFile f(existant);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("précieux");
        }
        Pilote p;
        // The name typed has no extension. The question about vacances.velinor is answered No, and
        // the reopened file dialog is then cancelled.
        p.puis(Pilote::fichier(dossier_.filePath("vacances")))
            .puis(p.repondre(QMessageBox::No))
            .puis(Pilote::annuler_fichier());
        QVERIFY(!a->save_velinor());
        QVERIFY(p.fini());
        QCOMPARE(p.journal.value(0), QString("Sauvegarder le velinor|« vacances.velinor » existe déjà.\n"
                                             "Voulez-vous le remplacer ?"));
        QFile f(existant);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("précieux"));
        QVERIFY(!a->est_enregistre());

        // This time the answer is Yes, so the existing file is replaced and then holds the
        // workshop's two elements.
        p.puis(Pilote::fichier(dossier_.filePath("vacances"))).puis(p.repondre(QMessageBox::Yes));
        QVERIFY(a->save_velinor());
        QVERIFY(p.fini());
        QVERIFY(fichier_velinor::lire(existant).elements.size() == 2);
    }

    void grille_de_seize_rouverte_sur_un_original()
    {
        MainWindow accueil;
        const QPixmap seule = photo(Qt::darkCyan, {1600, 1200});
        origines::noter(seule, "/photos/vacances.jpg", 1, 1);
        PrintEditorDialog a(QList<QPixmap>{seule}, &accueil);
        // The single item is duplicated into sixteen items on page 0.
        a._dupliquer_sur(0, 16);
        QCOMPARE(a._items().size(), 16);
        const QString chemin = dossier_.filePath("grille.velinor");
        QVERIFY(a.enregistrer_sous(chemin));

        const auto b = fichier_velinor::ouvrir(chemin, &accueil);
        QVERIFY(b);
        const QList<ResizablePixmapItem *> relus = b->_items();
        QCOMPARE(relus.size(), 16);
        // One original in memory for the sixteen copies, with its provenance: still a grid of one picture.
        for (const ResizablePixmapItem *e : relus) {
            QVERIFY(e->original == relus.first()->original);
            QCOMPARE(e->origine->chemin, QString("/photos/vacances.jpg"));
        }
        QCOMPARE(b->_elements_de_page(0).size(), 16);
    }

    void construire_reprend_les_vignettes_lues()
    {
        // The elements share the originals read; a thumbnail read is shown at once,
        // an element without one waits for its own, at its exact size.
        MainWindow accueil;
        QImage bleue(300, 200, QImage::Format_RGB32), cyan(300, 200, QImage::Format_RGB32);
        bleue.fill(Qt::blue);
        cyan.fill(Qt::cyan);
        // The JSON form, whose reader makes one thumbnail per original.
        const QString chemin = dossier_.filePath("vignettes.velinor");
        QSaveFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // The file is written directly with one A4 sheet and three elements. The third element
        // shares bleue but has a 60 × 40 thumbnail.
        QVERIFY(fichier_velinor::ecrire(fichier, {{0, 0, 595, 842}},
                                        {{0, 0, bleue.scaled(30, 20), bleue, std::nullopt},
                                         {50, 0, cyan.scaled(30, 20), cyan, std::nullopt},
                                         {90, 0, bleue.scaled(60, 40), bleue, std::nullopt}}));
        QVERIFY(fichier.commit());
        fichier_velinor::MiseEnPage lue = fichier_velinor::lire(chemin);
        QVERIFY(lue.elements[2].vignette.isNull()); // its original's first element has another size
        QImage vignette(30, 20, QImage::Format_RGB32);
        vignette.fill(Qt::darkBlue); // not what scaling the original would give: it must be this one
        // Dark blue thumbnails replace the ones read, to show that construire uses them as read
        // instead of rescaling the original.
        lue.elements[0].vignette = lue.elements[1].vignette = vignette;
        const auto a = fichier_velinor::construire(std::move(lue), &accueil);
        QVERIFY(a);
        const QList<ResizablePixmapItem *> elements = a->_items(); // topmost first, as read
        QCOMPARE(elements.size(), 3);
        QVERIFY(elements[0]->original == elements[2]->original);
        QVERIFY(elements[0]->original != elements[1]->original);
        QCOMPARE(elements[0]->pixmap().toImage().pixelColor(5, 5), QColor(Qt::darkBlue));
        // The same thumbnail image, assigned to both, must give one pixmap.
        QCOMPARE(elements[0]->pixmap().cacheKey(), elements[1]->pixmap().cacheKey()); // one pixmap for one thumbnail
        QCOMPARE(elements[2]->rect.size(), QSizeF(60, 40));
        QVERIFY(elements[2]->vignette_en_attente());
        QVERIFY(a->est_enregistre());
    }

    void nom_propose_a_la_sauvegarde()
    {
        // A new layout proposes a dated name in the folder last used; once saved,
        // or when opened from a file, that file.
        MainWindow accueil;
        auto a = atelier(accueil);
        const QString dossier = dossier_.filePath("propositions");
        QVERIFY(QDir().mkpath(dossier));
        // The folder of the given path is remembered, and the dated proposal must be placed in it.
        config::retenir_dossier("velinor", dossier + "/ancien.velinor");
        QStringList proposes;
        auto noter_puis_choisir = [&](const QString &chemin) {
            // The step records the proposed full path (the dialog's folder plus the name field)
            // before choosing chemin.
            return [&proposes, chemin](QWidget *w) {
                auto *d = qobject_cast<QFileDialog *>(w);
                auto *nom = d ? d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                if (!nom)
                    return false;
                proposes << QDir(d->directory().absolutePath()).filePath(nom->text());
                return Pilote::fichier(chemin)(w);
            };
        };
        const QString premier = dossier_.filePath("premier.velinor");
        Pilote p;
        p.puis(noter_puis_choisir(premier));
        QVERIFY(a->save_velinor());
        QVERIFY(p.fini());
        // The proposed name has the form "Velinor YYYY-MM-DD HHhMM.velinor".
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(dossier)
                                    + "/Velinor \\d{4}-\\d{2}-\\d{2} \\d{2}h\\d{2}\\.velinor$")
                     .match(proposes.value(0))
                     .hasMatch(),
                 qPrintable(proposes.value(0)));
        QCOMPARE(a->chemin_velinor, premier);
        // Saving to premier again asks whether to replace it, which is answered Yes.
        p.puis(noter_puis_choisir(premier)).puis(p.repondre(QMessageBox::Yes));
        QVERIFY(a->save_velinor());
        QVERIFY(p.fini());
        QCOMPARE(proposes.value(1), premier);

        const auto b = fichier_velinor::ouvrir(premier, &accueil);
        QVERIFY(b);
        p.puis(noter_puis_choisir(dossier_.filePath("second.velinor")));
        QVERIFY(b->save_velinor());
        QVERIFY(p.fini());
        // A layout opened from a file proposes that file's path, even though it is then saved
        // elsewhere.
        QCOMPARE(proposes.value(2), premier);
        QCOMPARE(b->chemin_velinor, dossier_.filePath("second.velinor"));
    }

    void sauver_apres_impression_montre_l_avancement()
    {
        // After printing the workshop is hidden: "Sauvegarder le velinor, puis quitter"
        // shows its progress on the home window's card, as the printing did.
        MainWindow accueil;
        accueil.show();
        int fins = 0;
        accueil.quitter_application = [&] { ++fins; };
        QList<QPixmap> photos;
        // Six noisy photos make the save last long enough for its progress to be watched.
        for (int i = 0; i < 6; ++i)
            photos << bruit(1500, 1000);
        PrintEditorDialog a(photos, &accueil);
        auto *attente = accueil.findChild<LoadingOverlay *>();
        QVERIFY(attente);
        QStringList vus;
        bool carte_lancee = false;
        QTimer guet;
        connect(&guet, &QTimer::timeout, this, [&] {
            const QString texte = attente->message()->text();
            if (!texte.startsWith("Sauvegarde"))
                return;
            // carte_lancee records that the home window's card was waiting or shown while a save
            // message was set.
            carte_lancee = carte_lancee || attente->en_attente() || attente->isVisible();
            if (!vus.contains(texte))
                vus << texte;
        });
        guet.start(2);
        const QString velinor = dossier_.filePath("apres_impression.velinor");
        Pilote p;
        p.puis(Pilote::cliquer("imprimer"))
            .puis(Pilote::cliquer(porte(ApresImpressionDialog::PDF)))
            .puis(Pilote::fichier(dossier_.filePath("apres_impression.pdf")))
            .puis(Pilote::cliquer(porte(ApresImpressionDialog::SAUVER)))
            .puis(Pilote::fichier(velinor));
        accueil.boucle_mise_en_page(&a);
        guet.stop();
        QVERIFY(p.fini());
        QCOMPARE(fins, 1);
        QVERIFY(a.est_enregistre());
        QCOMPARE(fichier_velinor::lire(velinor).elements.size(), 6);
        QVERIFY2(!vus.isEmpty() && carte_lancee, qPrintable(vus.join(" | ")));
        for (const QString &texte : vus)
            QVERIFY2(QRegularExpression("^Sauvegarde… [0-6] / 6 images$").match(texte).hasMatch(), qPrintable(texte));
        QVERIFY(!attente->isVisible() && !attente->en_attente());
    }

    void import_d_un_fichier_abime()
    {
        const QString chemin = dossier_.filePath("abime.velinor");
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The JSON is well formed, yet the import must still reject it as a layout.
        f.write("{\"items\": [{\"x\": 1, \"y\": 1, \"w\": 3, \"h\": 3, \"original\": \"AAAA\"}]}");
        f.close();
        MainWindow accueil;
        accueil.show();
        Pilote p;
        p.puis(Pilote::fichier(chemin)).puis(p.message());
        accueil.import_velinor();
        QVERIFY(p.fini());
        QVERIFY(p.journal.value(0).startsWith("Importation impossible|Ce fichier n'est pas une mise en page"));
        QVERIFY(accueil.isVisible());
        // No modal dialog may stay open after the failure.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void ajout_d_un_document_de_trois_pages()
    {
        const QString pdf = dossier_.filePath("trois.pdf");
        {
            // The writer and painter are scoped so the PDF is finished before it is read.
            QPdfWriter ecrivain(pdf);
            ecrivain.setPageSize(QPageSize(QPageSize::A4));
            QPainter peintre(&ecrivain);
            for (int i = 0; i < 3; ++i) {
                if (i)
                    ecrivain.newPage();
                peintre.drawText(200, 200, QString("Page %1").arg(i + 1));
            }
        }
        MainWindow accueil;
        auto a = atelier(accueil);
        // Starting with two sheets, the three pages need one more sheet.
        a->ajouter_feuilles(1);
        a->show();
        Pilote p;
        p.puis(Pilote::fichier(pdf));
        const int avant = int(a->_items().size());
        a->ajouter_document();
        QVERIFY(p.fini());
        // The timeout is 30 seconds, long enough for the PDF's pages to render.
        QTRY_VERIFY_WITH_TIMEOUT(!a->chargement_en_cours(), 30000);
        QTRY_COMPARE(a->papers.size(), 3);
        const QPointF coin = a->papers[2]->scene_page_rect().topLeft();
        QList<QPointF> positions;
        for (ResizablePixmapItem *e : a->_items())
            if (e->origine && e->origine->chemin == pdf)
                positions.prepend(e->pos() - coin);
        QCOMPARE(a->_items().size(), avant + 3);
        // The pages are cascaded 30 points apart, starting 20 points from the new sheet's corner.
        QCOMPARE(positions, (QList<QPointF>{{20, 20}, {50, 50}, {80, 80}}));
        QVERIFY(a->label_feuilles()->text().startsWith("3 pages à imprimer"));
    }

    void l_etat_enregistre_suit_l_historique()
    {
        // Saved, moved, then undone: the layout is the saved one again, and a redo is not.
        MainWindow accueil;
        auto a = atelier(accueil);
        QVERIFY(a->enregistrer_sous(dossier_.filePath("etat.velinor")));
        QVERIFY(a->est_enregistre());
        a->_items().first()->moveBy(40, 0);
        a->_valider_historique();
        QVERIFY(!a->est_enregistre());
        // Undo returns the layout to the saved state, and redo leaves it again.
        a->annuler();
        QVERIFY(a->est_enregistre());
        a->retablir();
        QVERIFY(!a->est_enregistre());
        QVERIFY(!a->_rien_a_perdre());
    }

    void fermer_l_atelier_pendant_un_ajout()
    {
        // The workshop goes away while its addition still loads: the thread ends with it.
        const QString chemin = dossier_.filePath("lent.png");
        QVERIFY(photo(Qt::gray).save(chemin));
        std::atomic<int> lus{0};
        MainWindow accueil;
        auto a = atelier(accueil);
        a->set_chargeur([&lus](const QString &c) {
            // Each load sleeps 300 ms, so the batch is still running when the workshop is
            // destroyed.
            QThread::msleep(300);
            ++lus;
            return aiguillage::charger(c);
        });
        Pilote p;
        p.puis(Pilote::fichier(chemin));
        a->ajouter_document();
        QVERIFY(p.fini());
        QVERIFY(a->chargement_en_cours());
        a.reset();
        // Nothing reads on after the workshop is gone: the batch was stopped, not left running.
        const int apres = lus.load();
        // 700 ms covers more than two loads. If the batch kept running, lus would grow.
        QTest::qWait(700);
        QCOMPARE(lus.load(), apres);
    }

    void quitter_l_atelier()
    {
        MainWindow accueil;
        // Nothing placed: leaving asks nothing.
        PrintEditorDialog vide(QList<QPixmap>{}, &accueil);
        QVERIFY(vide._portes_de_sortie());

        auto a = atelier(accueil);
        Pilote p;
        // The ANNULER door keeps the workshop open.
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::ANNULER)));
        a->quitter();
        QVERIFY(p.fini());
        QVERIFY(!a->sortie_demandee);

        // The file dialog is cancelled, the doors come back, and QUITTER requests the exit.
        p.puis(Pilote::cliquer(porte(ApresImpressionDialog::SAUVER)))
            .puis(Pilote::annuler_fichier())
            .puis(Pilote::cliquer(porte(ApresImpressionDialog::QUITTER)));
        a->quitter();
        QVERIFY(p.fini());
        QVERIFY(a->sortie_demandee);

        // Saved within a quarter of a second of the last change: nothing to ask.
        auto b = atelier(accueil);
        b->_items().first()->moveBy(3, 3);
        QVERIFY(b->enregistrer_sous(dossier_.filePath("vite.velinor")));
        // The wait goes past the quarter second before the check.
        QTest::qWait(400);
        QVERIFY(b->_rien_a_perdre());
    }
};

QTEST_MAIN(TstBoucle)
#include "tst_boucle.moc"
