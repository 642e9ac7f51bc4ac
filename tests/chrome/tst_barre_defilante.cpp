// A toolbar whose label grows: the window widens up to its screen before a scroll bar shows.

#include "chrome/barre_defilante.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// Checks how BarreDefilante lets a toolbar grow, first through fenetre_elargie, a pure helper that
// widens a window rectangle by the missing width while keeping it on the screen, then through a
// live window whose button label gets longer. A label that still fits must widen the window so the
// whole bar shows with no scroll bar. A label wider than the screen must stretch the window to the
// full available width, keep its left edge on screen and leave the rest to a horizontal scroll
// bar.
class TstBarreDefilante : public QObject
{
    Q_OBJECT

private slots:
    void fenetre_elargie_data()
    {
        QTest::addColumn<QRect>("fenetre");
        QTest::addColumn<int>("manque");
        QTest::addColumn<QRect>("attendue");
        const QRect ecran(0, 0, 1920, 1040);
        QTest::newRow("place à droite") << QRect(100, 50, 1100, 850) << 300 << QRect(100, 50, 1400, 850);
        // The widened right edge would be 700 + 1400 = 2100, past 1920, so the rectangle shifts
        // left by 180 to x = 520 and ends exactly at the screen edge.
        QTest::newRow("recule pour rester dans l'écran") << QRect(700, 50, 1100, 850) << 300
                                                         << QRect(520, 50, 1400, 850);
        // 1100 + 2000 is wider than the screen, so the width is capped at 1920 and x moves to 0; y
        // and height stay unchanged in every row.
        QTest::newRow("pas plus large que l'écran") << QRect(100, 50, 1100, 850) << 2000
                                                    << QRect(0, 50, 1920, 850);
        QTest::newRow("rien ne manque") << QRect(100, 50, 1100, 850) << 0 << QRect(100, 50, 1100, 850);
    }
    void fenetre_elargie()
    {
        QFETCH(QRect, fenetre);
        QFETCH(int, manque);
        QFETCH(QRect, attendue);
        QCOMPARE(BarreDefilante::fenetre_elargie(fenetre, manque, QRect(0, 0, 1920, 1040)), attendue);
    }

    void libelle_allonge_data()
    {
        QTest::addColumn<int>("lettres"); // of the long label
        QTest::addColumn<bool>("defile");
        QTest::newRow("tient dans l'écran") << 40 << false;
        QTest::newRow("plus large que l'écran") << 400 << true;
    }
    void libelle_allonge()
    {
        QFETCH(int, lettres);
        QFETCH(bool, defile);
        const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *barre = new QWidget;
        auto *rangee = new QHBoxLayout(barre);
        auto *imprimer = new QPushButton("Imprimer");
        auto *quitter = new QPushButton("Quitter");
        rangee->addWidget(imprimer);
        rangee->addStretch();
        rangee->addWidget(quitter);
        auto *defilante = new BarreDefilante(barre);
        colonne->addWidget(defilante);
        colonne->addStretch();
        // The window starts small, near the top-left of the available area, so any widening can be
        // measured and has room to happen.
        fenetre.setGeometry(ecran.left() + 10, ecran.top() + 10, 300, 200);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        QTRY_VERIFY(!defilante->horizontalScrollBar()->isVisible());

        imprimer->setText("Imprimer toutes les feuilles tout de suite" + QString(lettres, QChar('x')));
        const int voulue = barre->sizeHint().width();
        if (!defile) {
            // This guards the row's premise: if the wanted width did not leave room inside the
            // screen, the row would really be testing the scrolling case.
            QVERIFY(voulue < ecran.width() - 40);
            // "Quitter" stays in sight, with no scroll bar.
            QTRY_VERIFY(defilante->viewport()->width() >= voulue);
            QTRY_VERIFY(!defilante->horizontalScrollBar()->isVisible());
            QVERIFY(fenetre.width() < ecran.width());
        } else {
            // As wide as the screen allows, and no wider.
            QTRY_COMPARE(fenetre.width(), ecran.width());
            QVERIFY(fenetre.geometry().left() >= ecran.left());
            QTRY_VERIFY(defilante->horizontalScrollBar()->isVisible());
        }
    }
};

QTEST_MAIN(TstBarreDefilante)
#include "tst_barre_defilante.moc"
