#include "chrome/barre_titre.h"
#include "home/gradient_title_label.h"
#include "home/main_window.h"
#include "import/format_inconnu.h"
#include "import/origines.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"
#include "support/fichiers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TstMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString photo(const QString &nom, QColor couleur)
    {
        QImage i(64, 48, QImage::Format_RGB32);
        i.fill(couleur);
        const QString chemin = dossier_.filePath(nom);
        i.save(chemin);
        return chemin;
    }

    // Closes the next modal message box and hands back its text.
    QString *intercepter_message()
    {
        auto *texte = new QString;
        auto *minuteur = new QTimer(this);
        connect(minuteur, &QTimer::timeout, this, [texte, minuteur] {
            if (auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                *texte = boite->windowTitle() + "|" + boite->text();
                boite->accept();
                minuteur->stop();
                minuteur->deleteLater();
            }
        });
        minuteur->start(20);
        return texte;
    }

    // Notes what the next workshop shows, then goes back to the home window.
    struct Vu {
        QList<QPointF> positions;
        QStringList chemins;
        QList<bool> rouges;
        QString feuilles;
        QRectF page;
    };
    Vu *intercepter_atelier()
    {
        auto *vu = new Vu;
        auto *minuteur = new QTimer(this);
        connect(minuteur, &QTimer::timeout, this, [vu, minuteur] {
            auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget());
            if (!atelier)
                return;
            const auto elements = atelier->_items();
            for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
                vu->positions << (*it)->pos();
                vu->chemins << ((*it)->origine ? (*it)->origine->chemin : QString());
                vu->rouges << ((*it)->original.image().pixelColor(10, 10).red() > 200);
            }
            vu->feuilles = atelier->label_feuilles()->text();
            vu->page = atelier->paper()->scene_page_rect();
            minuteur->stop();
            minuteur->deleteLater();
            // Images would be lost: "Retour" asks first, and the test abandons them.
            QTimer::singleShot(0, [] {
                if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    m->button(QMessageBox::Yes)->click();
            });
            atelier->findChild<QPushButton *>("retour")->click();
        });
        minuteur->start(20);
        return vu;
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        // The unknown-format dialog asks for the printer: never the machine's own CUPS nor data folder.
        qputenv("CUPS_SERVER", dossier_.filePath("pas_de_cups.sock").toLocal8Bit());
        qputenv("XDG_DATA_HOME", dossier_.filePath("donnees").toLocal8Bit());
    }

    void fenetre_d_accueil()
    {
        MainWindow fenetre;
        QCOMPARE(fenetre.windowTitle(), QString("Velinor — Gestionnaire d'impression"));
        QCOMPARE(fenetre.size(), QSize(520, 420));
        QStringList textes;
        QStringList barre;
        for (auto *b : fenetre.findChildren<QPushButton *>())
            (qobject_cast<barre_titre::BarreTitre *>(b->parentWidget()) ? barre : textes) << b->text();
        QCOMPARE(barre, (QStringList{"─", "□", "✕"}));
        QCOMPARE(textes, (QStringList{"Options", "Aide", "Quitter",
                                      "📂   Ouvrir une image ou un document (ou plusieurs)",
                                      "📥   Importer un velinor"}));
        QCOMPARE(fenetre.findChild<GradientTitleLabel *>()->texte(), QString("VELINOR"));
        QVERIFY(!fenetre.findChild<QLabel *>("embleme")->pixmap().isNull());
    }

    void clavier_ouvrir_d_abord_et_entree()
    {
        MainWindow fenetre;
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre));
        auto *ouvrir = fenetre.findChildren<QPushButton *>()[3];
        QCOMPARE(QApplication::focusWidget(), ouvrir);
        QStringList titres;
        for (const int touche : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QTimer::singleShot(200, [&] {
                if (QWidget *w = QApplication::activeModalWidget()) {
                    titres << w->windowTitle();
                    w->close();
                }
            });
            QTest::keyClick(ouvrir, Qt::Key(touche));
        }
        QCOMPARE(titres, (QStringList{"Ouvrir", "Ouvrir"}));
    }

    void chargement_avec_un_echec()
    {
        MainWindow fenetre;
        fenetre.show();
        const QString bleue = photo("bleue.png", Qt::blue);
        const QString rouge = photo("rouge.jpg", Qt::red);
        QFile abime(dossier_.filePath("abime.pdf"));
        QVERIFY(abime.open(QIODevice::WriteOnly));
        abime.write("%PDF-1.4 abîmé");
        abime.close();

        QSignalSpy spy(&fenetre, &MainWindow::chargement_termine);
        QString *message = intercepter_message();
        Vu *vu = intercepter_atelier();
        fenetre.run_with_paths({bleue, abime.fileName(), rouge});
        QVERIFY(fenetre.chargement_en_cours());
        auto *ouvrir = fenetre.findChildren<QPushButton *>()[3];
        QVERIFY(!ouvrir->isEnabled());
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy[0][0].toInt(), 2);
        QTRY_VERIFY(!vu->chemins.isEmpty());
        QVERIFY(ouvrir->isEnabled());
        QVERIFY(message->startsWith("Fichiers non chargés|Certains fichiers n'ont pas pu être ouverts :\n\nabime.pdf — Le PDF n'a pas pu être rendu."));
        delete message;
        // The workshop opened with both pages, their provenance noted, cascading on page 1 of one A4 sheet.
        QCOMPARE(vu->chemins, (QStringList{bleue, rouge}));
        QCOMPARE(vu->rouges, (QList<bool>{false, true}));
        QCOMPARE(vu->positions, (QList<QPointF>{{20, 20}, {50, 50}}));
        QCOMPARE(vu->feuilles, QString("1 page à imprimer  ·  A4"));
        QCOMPARE(vu->page, QRectF(0, 0, 595, 842));
        delete vu;
        QVERIFY(fenetre.isVisible());
    }

    void formats_inconnus_un_seul_dialogue_et_aucun_avertissement()
    {
        MainWindow fenetre;
        fenetre.show();
        QStringList chemins = {photo("une.png", Qt::red)};
        // Zero bytes in their heads: no image library, no LibreOffice.
        for (const char *nom : {"a.bin", "b.qqq", "sans_extension"}) {
            QFile f(dossier_.filePath(nom));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\0\0\x13\x37 ni image ni document", 25));
            chemins << f.fileName();
        }
        chemins << photo("deux.jpg", Qt::red);

        QStringList vus;
        QTimer espion;
        connect(&espion, &QTimer::timeout, this, [&vus] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *d = qobject_cast<format_inconnu::FormatInconnuDialog *>(w)) {
                vus << "dialogue:" + d->findChild<QLabel *>("fichiers")->text();
                vus << "dialogue:" + d->findChild<QLabel *>("message")->text();
                d->findChild<QPushButton *>("retour")->click();
            } else if (auto *m = qobject_cast<QMessageBox *>(w)) {
                vus << "message:" + m->text();
                m->accept();
            }
        });
        espion.start(10);
        Vu *vu = intercepter_atelier();
        QSignalSpy spy(&fenetre, &MainWindow::chargement_termine);
        fenetre.run_with_paths(chemins);
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy[0][0].toInt(), 2);
        QCOMPARE(vus, (QStringList{"dialogue:3 fichiers concernés :\na.bin\nb.qqq\nsans_extension",
                                   "dialogue:" + format_inconnu::TEXTE_SANS_IMPRIMANTE}));
        QTRY_COMPARE(vu->chemins.size(), 2);
        delete vu;
    }

    void lot_lache_avant_l_atelier()
    {
        // The batch's pages become the workshop's originals without a copy, and
        // the delivered batch is gone: once the workshop is, the pixels are freed.
        static bool lot_libere = false;
        lot_libere = false;
        MainWindow fenetre;
        fenetre.show();
        bool partage_dans_l_atelier = false;
        const uchar *pixels_du_lot = nullptr;
        bool vu = false;
        QTimer minuteur;
        connect(&minuteur, &QTimer::timeout, this, [&] {
            auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget());
            if (!atelier || vu)
                return;
            vu = true;
            const QList<ResizablePixmapItem *> elements = atelier->_items();
            partage_dans_l_atelier = !lot_libere && elements.size() == 1
                                     && elements[0]->original.image().constBits() == pixels_du_lot;
            // Images would be lost: "Retour" asks first, and the test abandons them.
            QTimer::singleShot(0, [] {
                if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    m->button(QMessageBox::Yes)->click();
            });
            atelier->findChild<QPushButton *>("retour")->click();
        });
        minuteur.start(20);
        // Delivered as the load thread delivers it: a queued notification holding the batch.
        auto *chargement = fenetre.findChild<Chargement *>();
        QVERIFY(chargement);
        {
            const int w = 64, h = 48;
            auto *pixels = new uchar[w * h * 4];
            pixels_du_lot = pixels;
            std::fill(pixels, pixels + w * h * 4, uchar(200)); // half transparent: the pixmap gets pixels of its own
            const QImage image(pixels, w, h, w * 4, QImage::Format_ARGB32,
                               [](void *p) { delete[] static_cast<uchar *>(p); lot_libere = true; }, pixels);
            const Lot lot = {PageLue{image, "photo.png", 1, 1}};
            QVERIFY(QMetaObject::invokeMethod(chargement, "termine", Qt::QueuedConnection, Q_ARG(Lot, lot),
                                              Q_ARG(QStringList, QStringList())));
        }
        QVERIFY(!lot_libere);
        QTRY_VERIFY(vu);
        QVERIFY(partage_dans_l_atelier);
        QTRY_VERIFY(lot_libere);
    }

    void fermer_pendant_un_chargement()
    {
        // Closing the home window during a 300-page text: the load thread ends within a second.
        // (A PDF would not do: its pages are rendered only when shown, its load is too short.)
        QByteArray texte;
        for (int i = 0; i < 17000; ++i)
            texte += "ligne " + QByteArray::number(i) + "\n";
        const QString long_texte = ecrire_fichier(dossier_, "long_texte.txt", texte);
        auto *fenetre = new MainWindow;
        fenetre->show();
        fenetre->run_with_paths({long_texte});
        QVERIFY(fenetre->chargement_en_cours());
        // Laying out and painting the 300 pages takes seconds: a moment later the reader is inside them.
        QTest::qWait(300);
        QVERIFY(fenetre->chargement_en_cours());
        QElapsedTimer montre;
        montre.start();
        delete fenetre;
        QVERIFY2(montre.elapsed() < 1000, qPrintable(QString::number(montre.elapsed())));
        QTest::qWait(50);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
