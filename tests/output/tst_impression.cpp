#include "output/impression.h"
#include "support/pilote.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace impression;

class TstImpression : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void ordre_par_haut_puis_gauche()
    {
        const QList<QRectF> feuilles = {{1302, 0, 595, 842}, {0, 0, 595, 842}, {651, 0, 842, 595},
                                        {0, -10, 10, 10}};
        QCOMPARE(ordre_des_feuilles(feuilles), (QList<int>{3, 1, 2, 0}));
    }

    void mise_en_page_data()
    {
        QTest::addColumn<QSizeF>("feuille");
        QTest::addColumn<int>("taille");
        QTest::addColumn<bool>("portrait");
        QTest::newRow("A4") << QSizeF(595, 842) << int(QPageSize::A4) << true;
        QTest::newRow("A4 couché") << QSizeF(842, 595) << int(QPageSize::A4) << false;
        QTest::newRow("A5") << QSizeF(420, 595) << int(QPageSize::A5) << true;
        QTest::newRow("A5 couché") << QSizeF(595, 420) << int(QPageSize::A5) << false;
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
        QTest::newRow("tout") << 0 << 0 << 5 << 0 << 4;
        QTest::newRow("2 à 3") << 2 << 3 << 5 << 1 << 2;
        QTest::newRow("au-delà coupé") << 2 << 9 << 3 << 1 << 2;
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
        QCOMPARE(s.has_value(), premier >= 0);
        if (s)
            QCOMPARE(*s, std::pair(premier, dernier));
    }

    void noms_de_pdf()
    {
        QCOMPARE(nom_pdf_propose(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), QString("Velinor 2026-03-07 09h05.pdf"));
        QCOMPARE(avec_extension_pdf("/a/b"), QString("/a/b.pdf"));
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
        const QString complet = dossier.filePath(tape + ".pdf");
        if (existe) {
            QFile f(complet);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        QWidget parent;
        Pilote p;
        p.puis(Pilote::fichier(dossier.filePath(tape)));
        if (existe)
            p.puis(p.repondre(QMessageBox::StandardButton(reponse)));
        if (reponse == QMessageBox::No)
            p.puis(Pilote::annuler_fichier()); // the dialog comes back; the user gives up
        const QString chemin = fichier_pdf(&parent);
        QVERIFY2(p.fini(), qPrintable(QString::number(p.restantes())));
        QCOMPARE(chemin, attendu.isEmpty() ? QString() : dossier.filePath(attendu));
        QCOMPARE(p.journal, existe ? QStringList{"Imprimer en PDF|« vacances.pdf » existe déjà.\n"
                                                 "Voulez-vous le remplacer ?"}
                                   : QStringList());
    }

    void rendu_dans_un_vrai_pdf()
    {
        // Two sheets side by side; the first decides the page, the second is scaled to fit.
        QGraphicsScene scene;
        scene.addRect(0, 0, 842, 595, Qt::NoPen, Qt::white);
        scene.addRect(100, 100, 200, 100, Qt::NoPen, Qt::red);
        scene.addRect(900, 0, 420, 595, Qt::NoPen, Qt::white);
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        const QString chemin = dossier_.filePath("sortie.pdf");
        imprimante.setOutputFileName(chemin);
        imprimante.setFullPage(true);
        QVERIFY(imprimante.setPageLayout(impression::mise_en_page(QSizeF(842, 595))));
        QVERIFY(rendre(imprimante, scene, {QRectF(0, 0, 842, 595), QRectF(900, 0, 420, 595)}));

        QPdfDocument pdf;
        QCOMPARE(pdf.load(chemin), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const QSizeF taille = pdf.pagePointSize(i);
            QVERIFY2(std::abs(taille.width() - 842) < 1 && std::abs(taille.height() - 595) < 1,
                     qPrintable(QString("%1 x %2").arg(taille.width()).arg(taille.height())));
        }
        const QImage page = pdf.render(0, QSize(842, 595));
        QCOMPARE(page.pixelColor(200, 150), QColor(Qt::red));
        QCOMPARE(page.pixelColor(600, 400), QColor(Qt::white));
    }

    void peintre_impossible()
    {
        QGraphicsScene scene;
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(dossier_.filePath("absent/sortie.pdf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QVERIFY(!rendre(imprimante, scene, {QRectF(0, 0, 595, 842)}));
    }
};

QTEST_MAIN(TstImpression)
#include "tst_impression.moc"
