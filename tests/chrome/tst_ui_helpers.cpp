#include "chrome/ui_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace ui_helpers;

namespace {

void entrer(QWidget *w, const QPoint &p)
{
    QEnterEvent e(QPointF(p), QPointF(w->mapTo(w->window(), p)), QPointF(w->mapToGlobal(p)));
    QApplication::sendEvent(w, &e);
}

void bouger(QWidget *w, const QPoint &p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sortir(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

Curseurs *gestionnaire()
{
    return qApp->findChild<Curseurs *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TstUiHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto *avant = new QPushButton(QStringLiteral("déjà là"));
        poser_curseurs(qApp);
        poser_curseurs(qApp);
        QCOMPARE(qApp->findChildren<Curseurs *>().size(), 1);
        QCOMPARE(avant->cursor().shape(), Qt::PointingHandCursor);
        delete avant;
    }

    void ombre()
    {
        QPushButton bouton;
        add_shadow(&bouton);
        auto *effet = qobject_cast<QGraphicsDropShadowEffect *>(bouton.graphicsEffect());
        QVERIFY(effet);
        QCOMPARE(effet->blurRadius(), 18.0);
        QCOMPARE(effet->offset(), QPointF(6, 6));
        QCOMPARE(effet->color(), QColor(0, 0, 0, 160));
        add_shadow(&bouton, 40, QPoint(0, 8), 200);
        auto *carte = qobject_cast<QGraphicsDropShadowEffect *>(bouton.graphicsEffect());
        QCOMPARE(carte->blurRadius(), 40.0);
        QCOMPARE(carte->offset(), QPointF(0, 8));
        QCOMPARE(carte->color().alpha(), 200);
    }

    void la_main_aux_cliquables()
    {
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *nouveau = new QPushButton(QStringLiteral("après le démarrage"));
        auto *deplacer = new QPushButton(QStringLiteral("déplacer"));
        deplacer->setCursor(Qt::SizeAllCursor);
        auto *fleche = new QPushButton(QStringLiteral("flèche"));
        fleche->setCursor(Qt::ArrowCursor);
        auto *saisie = new QLineEdit;
        auto *barre = new QScrollBar;
        for (QWidget *w : {static_cast<QWidget *>(nouveau), static_cast<QWidget *>(deplacer),
                           static_cast<QWidget *>(fleche), static_cast<QWidget *>(saisie),
                           static_cast<QWidget *>(barre)})
            colonne->addWidget(w);
        fenetre.show();
        QCOMPARE(nouveau->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(deplacer->cursor().shape(), Qt::SizeAllCursor);
        QCOMPARE(fleche->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(saisie->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(barre->cursor().shape(), Qt::ArrowCursor);
    }

    void pret_sur_un_bouton_grise_data()
    {
        QTest::addColumn<bool>("parent_a_le_sien");
        QTest::newRow("parent sans curseur") << false;
        QTest::newRow("parent en croix") << true;
    }

    void pret_sur_un_bouton_grise()
    {
        QFETCH(bool, parent_a_le_sien);
        QWidget fenetre;
        auto *zone = new QWidget(&fenetre);
        zone->setGeometry(0, 0, 300, 200);
        if (parent_a_le_sien)
            zone->setCursor(Qt::CrossCursor);
        auto *annuler = new QPushButton(QStringLiteral("Annuler"), zone);
        annuler->setGeometry(10, 10, 100, 30);
        annuler->setEnabled(false);
        fenetre.show();

        entrer(annuler, QPoint(5, 5));
        QCOMPARE(zone->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(gestionnaire()->porte_un_pret(zone));
        bouger(annuler, QPoint(6, 6)); // the loan in place stays as it is
        sortir(annuler);
        QVERIFY(!gestionnaire()->porte_un_pret(zone));
        QCOMPARE(zone->testAttribute(Qt::WA_SetCursor), parent_a_le_sien);
        QCOMPARE(zone->cursor().shape(), parent_a_le_sien ? Qt::CrossCursor : Qt::ArrowCursor);
    }

    void conteneur_au_dessus_du_grise()
    {
        QWidget fenetre;
        auto *zone = new QWidget(&fenetre);
        zone->setGeometry(0, 0, 300, 200);
        auto *grise = new QPushButton(QStringLiteral("Rétablir"), zone);
        grise->setGeometry(10, 10, 100, 30);
        grise->setEnabled(false);
        fenetre.show();
        QVERIFY(!zone->hasMouseTracking());

        entrer(zone, QPoint(20, 20));
        QVERIFY(gestionnaire()->est_piste(zone));
        QVERIFY(zone->hasMouseTracking());
        QCOMPARE(zone->cursor().shape(), Qt::PointingHandCursor);
        bouger(zone, QPoint(200, 150));
        QVERIFY(!gestionnaire()->porte_un_pret(zone));
        QVERIFY(!zone->testAttribute(Qt::WA_SetCursor));
        bouger(zone, QPoint(15, 15));
        QCOMPARE(zone->cursor().shape(), Qt::PointingHandCursor);
        sortir(zone);
        QVERIFY(!zone->hasMouseTracking());
        QVERIFY(!gestionnaire()->est_piste(zone));
        QVERIFY(!zone->testAttribute(Qt::WA_SetCursor));
    }

    // The home emblem: a round logo, nothing of its square left around it,
    // so that its shadow is round too.
    void disque_transparent_autour()
    {
        QPixmap carre(64, 64);
        carre.fill(QColor(28, 31, 38));
        const QImage rond = disque(carre, QRectF(4, 4, 57, 57)).toImage();
        QCOMPARE(rond.size(), QSize(64, 64));
        for (const QPoint coin : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(10, 10),
                                  QPoint(2, 32), QPoint(62, 32)})
            QCOMPARE(qAlpha(rond.pixel(coin)), 0);
        for (const QPoint dedans : {QPoint(32, 32), QPoint(5, 32), QPoint(32, 59)})
            QCOMPARE(rond.pixel(dedans), qRgb(28, 31, 38));
    }

    // "Annuler" greys itself under the pointer at the last undo: the window
    // must keep showing the hand, never the bare platform cursor.
    void grise_sous_le_pointeur()
    {
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *bouton = new QPushButton(QStringLiteral("Annuler"));
        colonne->addWidget(bouton);
        connect(bouton, &QPushButton::clicked, bouton, [bouton] { bouton->setEnabled(false); });
        fenetre.resize(240, 120);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        QWindow *w = fenetre.windowHandle();
        const QPoint centre = bouton->geometry().center();
        QTest::mouseMove(w, QPoint(2, 2));
        QTest::mouseMove(w, centre);
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(!bouton->isEnabled());
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(w, centre + QPoint(3, 1));
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        // Off it and back on it, greyed all along: the arrow, then the hand.
        QTest::mouseMove(w, QPoint(2, 2));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(w, centre);
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(w, centre + QPoint(1, 1));
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);

        // Enabled again, it has its own hand back; off it, the window's arrow.
        bouton->setEnabled(true);
        QVERIFY(bouton->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(bouton->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(w, QPoint(2, 2));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(w, centre);
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
    }

    // A control greyed before it was ever shown, pointer entering it for real.
    void grise_des_le_depart()
    {
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *bouton = new QPushButton(QStringLiteral("Annuler"));
        bouton->setCursor(Qt::PointingHandCursor); // as the bars give it
        bouton->setEnabled(false);
        colonne->addWidget(bouton);
        fenetre.resize(240, 120);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        QWindow *w = fenetre.windowHandle();
        QTest::mouseMove(w, QPoint(2, 2));
        QTest::mouseMove(w, bouton->geometry().center());
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(w, bouton->geometry().center() + QPoint(2, 0));
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
    }

    void dialogue_detruit_sous_le_pointeur()
    {
        QWidget fenetre;
        fenetre.show();
        auto *dialogue = new QDialog(&fenetre);
        auto *colonne = new QVBoxLayout(dialogue);
        auto *grise = new QPushButton(QStringLiteral("grisé"));
        grise->setEnabled(false);
        colonne->addWidget(grise);
        dialogue->show();
        entrer(grise, QPoint(3, 3));
        QVERIFY(gestionnaire()->porte_un_pret(dialogue));
        delete dialogue;
        QVERIFY(!gestionnaire()->porte_un_pret(dialogue));
        QCoreApplication::processEvents();
        QVERIFY(!fenetre.testAttribute(Qt::WA_SetCursor) || fenetre.cursor().shape() != Qt::PointingHandCursor);

        // A carrier that survives its greyed control gets its cursor back.
        auto *zone = new QWidget(&fenetre);
        auto *bouton = new QPushButton(zone);
        bouton->setEnabled(false);
        zone->show();
        entrer(bouton, QPoint(1, 1));
        QCOMPARE(zone->cursor().shape(), Qt::PointingHandCursor);
        delete bouton;
        QTRY_VERIFY(!gestionnaire()->porte_un_pret(zone));
        QVERIFY(!zone->testAttribute(Qt::WA_SetCursor));
    }
};

QTEST_MAIN(TstUiHelpers)
#include "tst_ui_helpers.moc"
