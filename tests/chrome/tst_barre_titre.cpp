/*
 * Exercises the custom window chrome: poser_cadre wraps a dialog's vertical box, or a main
 * window's central widget, in a frameless translucent host holding a shadow, a rounded frame, the
 * title bar and the content, and pieces() returns those parts afterwards. The pure helpers are
 * checked with fixed numbers first: the rounded region, colour blending, which edge a point hits
 * and how a drag moves an edge. Live windows then check the same rules through mouse events,
 * maximising and restoring by the bar, and the corner grip added by poser_poignee.
 */
#include "app/config.h"
#include "chrome/barre_titre.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace barre_titre;

namespace {

/// A dialog laid out as the program's dialogs are: one vertical box.
QDialog *dialogue(int largeur = 500, int hauteur = 360)
{
    auto *d = new QDialog;
    auto *colonne = new QVBoxLayout(d);
    colonne->addWidget(new QLabel(QStringLiteral("contenu")));
    d->resize(largeur, hauteur);
    return d;
}

// Builds a mouse event at a widget-local point, takes its global position from the widget, and
// delivers it synchronously with sendEvent, bypassing the window system; bouton is the button
// whose state changes and boutons those held afterwards, so a drag move passes NoButton with
// LeftButton held.
void souris(QWidget *cible, QEvent::Type type, const QPoint &local, Qt::MouseButton bouton,
            Qt::MouseButtons boutons)
{
    QMouseEvent e(type, QPointF(local), QPointF(cible->mapToGlobal(local)), bouton, boutons,
                  Qt::NoModifier);
    QApplication::sendEvent(cible, &e);
}

} // namespace

class TstBarreTitre : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

private slots:
    void initTestCase()
    {
        // HOME points at a fresh temporary directory before the configuration is reloaded, so the
        // configuration is read with that home rather than the one the tests were started with.
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
    }

    void region_aux_coins()
    {
        // The rectangle covers x 10 to 109 and y 20 to 79, so the four points below are its exact
        // corner pixels, and the radius of 10 cuts all of them away.
        const QRegion r = region_arrondie(QRect(10, 20, 100, 60), 10);
        QVERIFY(!r.contains(QPoint(10, 20)));
        QVERIFY(!r.contains(QPoint(109, 20)));
        QVERIFY(!r.contains(QPoint(10, 79)));
        QVERIFY(!r.contains(QPoint(109, 79)));
        QVERIFY(!r.contains(QPoint(12, 22)));
        // The straight edges start where the arcs end.
        QVERIFY(r.contains(QPoint(20, 20)));
        QVERIFY(r.contains(QPoint(10, 30)));
        QVERIFY(r.contains(QPoint(99, 79)));
        QVERIFY(r.contains(QPoint(109, 69)));
        // A point on the diagonal inside the arc is in, one outside is out.
        QVERIFY(r.contains(QPoint(14, 24)));
        QVERIFY(!r.contains(QPoint(11, 21)));
        QVERIFY(r.contains(QPoint(60, 50)));
        QCOMPARE(r.boundingRect(), QRect(10, 20, 100, 60));
        // The radius never exceeds half a side; zero gives the rectangle.
        QCOMPARE(region_arrondie(QRect(0, 0, 8, 8), 50).boundingRect(), QRect(0, 0, 8, 8));
        QCOMPARE(region_arrondie(QRect(0, 0, 30, 30), 0), QRegion(0, 0, 30, 30));
        QCOMPARE(region_arrondie(QRect(0, 0, 30, 30), -3), QRegion(0, 0, 30, 30));
    }

    void melange_et_boutons()
    {
        // Each channel moves from the first colour toward the second by the fraction, and the
        // remainder is dropped: red 0x1C = 28, plus 0.18 × (232 − 28) = 64.72, gives 0x40.
        QCOMPARE(_melange("#1C2026", "#e8ecf6", 0.18), QStringLiteral("#40444b"));
        // Darkening by a quarter toward black gives 0x40 = 64 × 0.75 = 48 = 0x30, the pressed
        // shade the ordinary buttons use below.
        QCOMPARE(_melange("#40444b", "#000000", 0.25), QStringLiteral("#303338"));
        QCOMPARE(_melange(ROUGE_FERMER, "#000000", 0.25), QStringLiteral("#932015"));
        QCOMPARE(_melange("#000000", "#ffffff", 1.0), QStringLiteral("#ffffff"));

        QMainWindow fenetre;
        auto *central = new QWidget;
        new QVBoxLayout(central);
        fenetre.setCentralWidget(central);
        // A main window with a central widget is accepted, and its bar gets minimise, maximise and
        // close in that order.
        QVERIFY(poser_cadre(&fenetre));
        BarreTitre *barre = pieces(&fenetre)->_barre_titre;
        QCOMPARE(barre->fond(), QStringLiteral("#1C2026"));
        QCOMPARE(barre->encre(), QStringLiteral("#e8ecf6"));
        const QList<QPushButton *> boutons = barre->boutons();
        QCOMPARE(boutons.size(), 3);
        QCOMPARE(boutons[0]->text(), QStringLiteral("─"));
        QCOMPARE(boutons[1]->text(), QStringLiteral("□"));
        QCOMPARE(boutons[2]->text(), QStringLiteral("✕"));
        // The hover colour is the bar colour blended 0.18 toward the ink, and the pressed colour
        // is that hover colour darkened by a quarter, the two blends checked above.
        QVERIFY(boutons[0]->styleSheet().contains("hover { background: #40444b"));
        QVERIFY(boutons[0]->styleSheet().contains("pressed { background: #303338"));
        // The close button instead hovers in red with white ink and presses in that red darkened
        // by a quarter (0xc4 = 196 × 0.75 = 147 = 0x93).
        QVERIFY(boutons[2]->styleSheet().contains("hover { background: #c42b1c; color: #ffffff"));
        QVERIFY(boutons[2]->styleSheet().contains("pressed { background: #932015"));
        // Only the rightmost button rounds its outer top corner; the maximise button keeps square
        // corners.
        QVERIFY(boutons[2]->styleSheet().contains("border-top-right-radius: 9px"));
        QVERIFY(!boutons[1]->styleSheet().contains("border-top-right-radius"));
        for (QPushButton *b : boutons)
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);

        // A light bar takes dark ink, and every framed window follows the setting.
        config::ecrire("titlebar_color", "#f0f0f0");
        recolorer_tout();
        // #f0f0f0 is light, so the ink switches from #e8ecf6 to #101014, and the title label's
        // style sheet is rebuilt with the new ink.
        QCOMPARE(barre->encre(), QStringLiteral("#101014"));
        QVERIFY(barre->titre()->styleSheet().contains("#101014"));
        config::ecrire("titlebar_color", "");
        recolorer_tout();
        QCOMPARE(barre->fond(), QStringLiteral("#1C2026"));
    }

    void arbre_du_cadre()
    {
        QDialog *d = dialogue();
        QLabel *etiquette = d->findChild<QLabel *>();
        // With both flags false, the dialog's bar carries a single button.
        QVERIFY(poser_cadre(d, false, false));
        PiecesCadre *p = pieces(d);
        QVERIFY(p && p->_barre_titre && p->_cadre && p->_contenu && p->_ombre);
        QCOMPARE(p->_cadre->objectName(), QStringLiteral("cadreVelinor"));
        QCOMPARE(p->_contenu->objectName(), QStringLiteral("contenuCadre"));
        QCOMPARE(*p->_marge_cadre, MARGE_CADRE);
        // The content kept its own widgets; the title bar sits above it, inside the frame.
        QCOMPARE(etiquette->parentWidget(), p->_contenu.data());
        QCOMPARE(p->_barre_titre->parentWidget(), p->_cadre.data());
        QCOMPARE(p->_barre_titre->boutons().size(), 1);
        QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(d->testAttribute(Qt::WA_TranslucentBackground));
        // The host itself is renamed, and it must be frameless and translucent so the ring around
        // the frame can show the shadow.
        QCOMPARE(d->objectName(), QStringLiteral("hoteCadre"));
        // A second call changes nothing.
        QVERIFY(poser_cadre(d));
        QCOMPARE(d->findChildren<BarreTitre *>().size(), 1);
        // A dialog that poser_cadre has not framed gets no grip, and poser_poignee returns null
        // for it.
        QVERIFY(!poser_poignee(dialogue()));

        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The shadow lies under the frame across the whole host; the mask follows the content.
        QCOMPARE(p->_ombre->geometry(), d->rect());
        // The frame is inset by 17 on every side, the same margin the root layout holds while the
        // window is not maximised; the shadow and the resize band lie in that gap.
        QCOMPARE(p->_cadre->geometry(), d->rect().adjusted(17, 17, -17, -17));
        QCOMPARE(p->_contenu->mask(), region_arrondie(p->_contenu->rect(), RAYON - 1));
        QVERIFY(p->_barre_titre->titre()->text().isEmpty());
        d->setWindowTitle(QStringLiteral("Dupliquer"));
        QCOMPARE(p->_barre_titre->titre()->text(), QStringLiteral("Dupliquer"));

        // A double click on a dialog's bar does nothing.
        const QRect avant = d->geometry();
        QTest::mouseDClick(p->_barre_titre, Qt::LeftButton, {}, QPoint(30, 10));
        QVERIFY(!d->isMaximized());
        QCOMPARE(d->geometry(), avant);
        delete d;
    }

    void sans_boite_verticale()
    {
        QDialog d;
        new QGridLayout(&d);
        // A grid layout is refused outright: the call returns false, records no pieces and leaves
        // the window flags alone.
        QVERIFY(!poser_cadre(&d));
        QVERIFY(!pieces(&d));
        QVERIFY(!(d.windowFlags() & Qt::FramelessWindowHint));
        QMainWindow sans_centre;
        QVERIFY(!poser_cadre(&sans_centre));
    }

    void ombre_peinte()
    {
        QDialog *d = dialogue(300, 200);
        poser_cadre(d);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        Ombre *ombre = pieces(d)->_ombre;
        QImage image(ombre->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ombre->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Innermost ring under the frame's bottom edge (dropped by 3): 26 then fading outward.
        const int bas = 200 - 17;
        // Near the top, above the frame, alpha stays zero because the shadow is dropped downward.
        QCOMPARE(qAlpha(image.pixel(150, 2)), 0);
        // bas is 200 − 17 = 183, the frame's bottom edge; the pixel 2 px below it must be darker
        // than the one 10 px below, and have an alpha of at least 20.
        QVERIFY(qAlpha(image.pixel(150, bas + 2)) > qAlpha(image.pixel(150, bas + 10)));
        QVERIFY(qAlpha(image.pixel(150, bas + 2)) >= 20);
        // Nothing is painted under the frame.
        QCOMPARE(qAlpha(image.pixel(150, 100)), 0);
        delete d;
    }

    void bords_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("largeur_fixe");
        QTest::addColumn<bool>("hauteur_fixe");
        QTest::addColumn<int>("sens");
        QTest::addColumn<int>("curseur");
        const QSize t(400, 300);
        Q_UNUSED(t);
        QTest::newRow("milieu") << QPoint(200, 150) << false << false << 0 << int(Qt::ArrowCursor);
        // x = 17 still counts as the left band while 18 is inside; on the right, 383 = 400 − 17 is
        // the first column of the band.
        QTest::newRow("gauche") << QPoint(17, 150) << false << false << int(GAUCHE) << int(Qt::SizeHorCursor);
        QTest::newRow("juste dedans") << QPoint(18, 150) << false << false << 0 << int(Qt::ArrowCursor);
        QTest::newRow("droite") << QPoint(383, 150) << false << false << int(DROITE) << int(Qt::SizeHorCursor);
        QTest::newRow("haut") << QPoint(200, 0) << false << false << int(HAUT) << int(Qt::SizeVerCursor);
        QTest::newRow("bas") << QPoint(200, 299) << false << false << int(BAS) << int(Qt::SizeVerCursor);
        // Corners combine two bits: top-left and bottom-right map to the forward-diagonal cursor,
        // and the other two map to the backward diagonal.
        QTest::newRow("haut gauche") << QPoint(3, 3) << false << false << int(HAUT | GAUCHE) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bas droite") << QPoint(398, 290) << false << false << int(BAS | DROITE) << int(Qt::SizeFDiagCursor);
        QTest::newRow("haut droite") << QPoint(398, 3) << false << false << int(HAUT | DROITE) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bas gauche") << QPoint(3, 290) << false << false << int(BAS | GAUCHE) << int(Qt::SizeBDiagCursor);
        // A fixed width drops the left and right bits, so a corner falls back to its vertical edge
        // and a side point to nothing; a fixed height drops top and bottom the same way.
        QTest::newRow("largeur fixe, coin") << QPoint(3, 3) << true << false << int(HAUT) << int(Qt::SizeVerCursor);
        QTest::newRow("largeur fixe, côté") << QPoint(3, 150) << true << false << 0 << int(Qt::ArrowCursor);
        QTest::newRow("taille fixe, coin") << QPoint(398, 290) << true << true << 0 << int(Qt::ArrowCursor);
        QTest::newRow("hauteur fixe, coin") << QPoint(398, 290) << false << true << int(DROITE) << int(Qt::SizeHorCursor);
    }

    void bords()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, largeur_fixe);
        QFETCH(bool, hauteur_fixe);
        QFETCH(int, sens);
        QFETCH(int, curseur);
        const int obtenu = _sens(point, MARGE_CADRE, QSize(400, 300), largeur_fixe, hauteur_fixe);
        QCOMPARE(obtenu, sens);
        QCOMPARE(int(_curseur(obtenu)), curseur);
    }

    void pas_de_redimensionnement_data()
    {
        QTest::addColumn<int>("sens");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("attendu");
        const QRect d(100, 100, 400, 300);
        Q_UNUSED(d);
        // Starting from (100,100,400,300) with a minimum of 250×80, dragging the left edge by −50
        // moves x to 50 and widens the rectangle to 450; the vertical part of the delta is
        // ignored.
        QTest::newRow("gauche vers la gauche") << int(GAUCHE) << QPoint(-50, 9) << QRect(50, 100, 450, 300);
        // Moving 350 to the left would leave a width of 50; the minimum holds it at 250 and x
        // becomes 250, so the right edge stays at 499.
        QTest::newRow("gauche bute au minimum") << int(GAUCHE) << QPoint(350, 0) << QRect(250, 100, 250, 300);
        QTest::newRow("droite") << int(DROITE) << QPoint(30, 0) << QRect(100, 100, 430, 300);
        QTest::newRow("droite bute") << int(DROITE) << QPoint(-390, 0) << QRect(100, 100, 250, 300);
        QTest::newRow("haut") << int(HAUT) << QPoint(0, 40) << QRect(100, 140, 400, 260);
        QTest::newRow("haut bute") << int(HAUT) << QPoint(0, 290) << QRect(100, 320, 400, 80);
        QTest::newRow("bas") << int(BAS) << QPoint(0, -10) << QRect(100, 100, 400, 290);
        QTest::newRow("coin haut gauche") << int(HAUT | GAUCHE) << QPoint(-10, -20) << QRect(90, 80, 410, 320);
    }

    void pas_de_redimensionnement()
    {
        QFETCH(int, sens);
        QFETCH(QPoint, delta);
        QFETCH(QRect, attendu);
        QCOMPARE(_suivre(sens, delta, QRect(100, 100, 400, 300), QSize(250, 80)), attendu);
    }

    void redimensionner_par_le_bord()
    {
        QDialog *d = dialogue(500, 360);
        d->setMinimumWidth(300);
        poser_cadre(d, false, false);
        d->move(200, 100);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QRect avant = d->geometry();
        // Left edge dragged right stops at the minimum; the right edge stays.
        souris(d, QEvent::MouseButtonPress, QPoint(5, 180), Qt::LeftButton, Qt::LeftButton);
        souris(d, QEvent::MouseMove, QPoint(405, 180), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(d->width(), 300);
        QCOMPARE(d->geometry().right(), avant.right());
        souris(d, QEvent::MouseButtonRelease, QPoint(405, 180), Qt::LeftButton, Qt::NoButton);
        // Hovering the ring sets the edge cursor; the content keeps the arrow.
        souris(d, QEvent::MouseMove, QPoint(d->width() - 3, 100), Qt::NoButton, Qt::NoButton);
        QCOMPARE(d->cursor().shape(), Qt::SizeHorCursor);
        QCOMPARE(pieces(d)->_cadre->cursor().shape(), Qt::ArrowCursor);
        souris(d, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);

        // A fixed-size window offers no resize at all.
        d->setFixedSize(d->size());
        souris(d, QEvent::MouseMove, QPoint(d->width() - 3, d->height() - 3), Qt::NoButton, Qt::NoButton);
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
        const QRect fige = d->geometry();
        souris(d, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
        souris(d, QEvent::MouseMove, QPoint(-50, -50), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(d->geometry(), fige);
        delete d;
    }

    void curseur_de_bord_reel_data()
    {
        QTest::addColumn<bool>("principale");
        QTest::newRow("dialogue") << false;
        QTest::newRow("fenetre principale") << true;
    }

    // The pointer moved for real over the ring: the shape the window shows.
    void curseur_de_bord_reel()
    {
        QFETCH(bool, principale);
        QWidget *f = nullptr;
        if (principale) {
            auto *m = new QMainWindow;
            auto *central = new QWidget;
            auto *colonne = new QVBoxLayout(central);
            colonne->setContentsMargins(0, 0, 0, 0);
            colonne->addWidget(new QPushButton(QStringLiteral("bouton")));
            m->setCentralWidget(central);
            m->resize(520, 420);
            f = m;
        } else {
            f = dialogue(500, 360);
        }
        poser_cadre(f);
        f->move(200, 100);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QWindow *w = f->windowHandle();
        // Unlike souris, QTest::mouseMove goes through the QWindow, so the shape checked here is
        // the window's own cursor.
        QTest::mouseMove(w, QPoint(f->width() / 2, f->height() / 2));
        // width − 4 lies in the right band and gives the horizontal resize cursor; y = 3 below
        // lies in the top band.
        QTest::mouseMove(w, QPoint(f->width() - 4, f->height() / 2));
        QCOMPARE(w->cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(w, QPoint(f->width() / 2, 3));
        QCOMPARE(w->cursor().shape(), Qt::SizeVerCursor);
        // Back over the content, the arrow.
        QTest::mouseMove(w, QPoint(f->width() / 2, f->height() / 2));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        delete f;
    }

    void agrandir_puis_tirer_la_barre()
    {
        QMainWindow fenetre;
        auto *central = new QWidget;
        new QVBoxLayout(central);
        fenetre.setCentralWidget(central);
        fenetre.setGeometry(100, 80, 400, 300);
        QVERIFY(poser_cadre(&fenetre));
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        PiecesCadre *p = pieces(&fenetre);
        BarreTitre *barre = p->_barre_titre;

        // Double-clicking a main window's bar maximises it, whereas the dialog's bar ignored the
        // double click.
        QTest::mouseDClick(barre, Qt::LeftButton, {}, QPoint(60, 10));
        QTRY_VERIFY(fenetre.isMaximized());
        QCOMPARE(barre->btn_agrandir()->text(), QStringLiteral("❐"));
        // Maximised, the root margins drop to zero, so the frame fills the central widget.
        QCOMPARE(p->_racine->contentsMargins(), QMargins(0, 0, 0, 0));
        QTRY_COMPARE(p->_cadre->geometry(), central->rect());
        // No edge resize while maximised.
        const QRect agrandie = fenetre.geometry();
        // (1,1) would be a top-left corner on a normal window, but while the window is maximised
        // the drag leaves its geometry unchanged.
        souris(&fenetre, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
        souris(&fenetre, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(fenetre.geometry(), agrandie);
        souris(&fenetre, QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);

        // Grabbed at 75 % of the bar: restored so that the pointer stays at 75 % of the width.
        QTRY_VERIFY(barre->width() > 400);
        const int largeur_barre = barre->width();
        const QPoint prise(largeur_barre * 3 / 4, 12);
        souris(barre, QEvent::MouseButtonPress, prise, Qt::LeftButton, Qt::LeftButton);
        const QPoint global = barre->mapToGlobal(prise) + QPoint(0, 40);
        // A move of 40 px down while the left button is held drags the window out of its maximised
        // state.
        QMouseEvent bouge(QEvent::MouseMove, QPointF(prise + QPoint(0, 40)), QPointF(global),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(barre, &bouge);
        QTRY_VERIFY(!fenetre.isMaximized());
        QCOMPARE(barre->btn_agrandir()->text(), QStringLiteral("□"));
        QCOMPARE(p->_racine->contentsMargins(), QMargins(17, 17, 17, 17));
        QTRY_COMPARE(fenetre.width(), 400);
        // The restored x keeps the grab fraction: with a 1000 px bar grabbed at 750, the fraction
        // 0.75 puts the pointer 300 px into the 400 px window, so x = pointer x − 300; the
        // window's top lands 17 px above the pointer.
        QCOMPARE(fenetre.x(), global.x() - int(400 * (double(prise.x()) / largeur_barre)));
        QCOMPARE(fenetre.y(), global.y() - 17);
        // The next move carries the window by the pointer's displacement.
        const QPoint avant = fenetre.pos();
        QMouseEvent encore(QEvent::MouseMove, QPointF(prise), QPointF(global + QPoint(25, 10)),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(barre, &encore);
        QCOMPARE(fenetre.pos(), avant + QPoint(25, 10));
        souris(barre, QEvent::MouseButtonRelease, prise, Qt::LeftButton, Qt::NoButton);
    }

    void poignee()
    {
        QDialog *d = dialogue(500, 360);
        // The maximum width of 560 is below 500 + 100, so the grip drag below runs into it.
        d->setMaximumSize(560, 700);
        poser_cadre(d, false, false);
        PoigneeTaille *g = poser_poignee(d);
        QVERIFY(g);
        QCOMPARE(poser_poignee(d), g);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QWidget *c = pieces(d)->_contenu;
        // The 16×16 grip sits 3 px in from the content's bottom-right corner: 19 = 16 + 3.
        QCOMPARE(g->geometry(), QRect(c->width() - 19, c->height() - 19, 16, 16));
        QCOMPARE(g->toolTip(), QStringLiteral("Tirer pour redimensionner la fenêtre"));
        QCOMPARE(g->cursor().shape(), Qt::SizeFDiagCursor);
        const QPoint pos = d->pos();
        souris(g, QEvent::MouseButtonPress, QPoint(8, 8), Qt::LeftButton, Qt::LeftButton);
        // The move is 100 px right and 30 px down from the press: the width of 600 is capped at
        // 560, the height goes from 360 to 390, and the top-left corner stays put.
        QMouseEvent bouge(QEvent::MouseMove, QPointF(8, 8), QPointF(g->mapToGlobal(QPoint(8, 8)) + QPoint(100, 30)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g, &bouge);
        // Width held by the maximum, height grown, position unchanged.
        QCOMPARE(d->size(), QSize(560, 390));
        QCOMPARE(d->pos(), pos);
        QTRY_COMPARE(g->geometry(), QRect(c->width() - 19, c->height() - 19, 16, 16));
        souris(g, QEvent::MouseButtonRelease, QPoint(8, 8), Qt::LeftButton, Qt::NoButton);
        delete d;
    }
};

QTEST_MAIN(TstBarreTitre)
#include "tst_barre_titre.moc"
