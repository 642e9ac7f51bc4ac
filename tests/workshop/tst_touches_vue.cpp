/*
 * Qt Test cases checking that Delete and Backspace pressed in the workshop's view remove the
 * selected elements without asking, record a single history step that undo reverts, and change
 * nothing when no element is selected or Ctrl is held. Each case builds a fresh workshop with
 * atelier(), places elements with poser, clears history with repartir_de_zero, then sends keys
 * through frapper and commits through valider.
 */
#include "outils_atelier.h"

#include "app/config.h"
#include "workshop/historique.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace outils;

class TstTouchesVue : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // Shows and activates the window so key clicks reach it; if it never becomes active the whole
    // run aborts. Focus goes to the view only after fitting it.
    static std::unique_ptr<PrintEditorDialog> atelier()
    {
        auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
        a->ajouter_feuilles(1);
        a->show();
        a->activateWindow();
        if (!QTest::qWaitForWindowActive(a.get()))
            qFatal("workshop not shown");
        a->_fit_view();
        a->view->setFocus();
        return a;
    }

    /// Presses `touche` where the keyboard goes once the view has the focus.
    static void frapper(PrintEditorDialog &a, Qt::Key touche)
    {
        QTRY_VERIFY(a.view->hasFocus() || a.view->viewport()->hasFocus());
        // The key goes to whichever widget holds focus, the view itself or its viewport.
        QTest::keyClick(QApplication::focusWidget(), touche);
    }

    /// Records the pending change, as its timer would a moment later.
    static void valider(PrintEditorDialog &a)
    {
        // Waits until the pending change has started its timer, then commits it directly instead
        // of waiting for the timeout.
        QTRY_VERIFY(a.minuteur_validation()->isActive());
        a._valider_historique();
    }

private slots:
    void initTestCase()
    {
        // HOME points at a temporary folder before config::recharger() runs.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void supprimer_la_selection_data()
    {
        QTest::addColumn<int>("touche");
        QTest::addColumn<int>("choisis");
        QTest::newRow("Suppr, un élément") << int(Qt::Key_Delete) << 1;
        QTest::newRow("Suppr, plusieurs éléments") << int(Qt::Key_Delete) << 3;
        QTest::newRow("Retour arrière, plusieurs éléments") << int(Qt::Key_Backspace) << 2;
    }

    void supprimer_la_selection()
    {
        QFETCH(int, touche);
        QFETCH(int, choisis);
        auto a = atelier();
        QList<ResizablePixmapItem *> elements;
        for (int i = 0; i < 4; ++i)
            elements << poser(*a, QPointF(60 + 110 * i, 100 + 20 * i));
        a->repartir_de_zero();
        const QByteArray depart = a->signature_actuelle();
        for (int i = 0; i < choisis; ++i)
            elements[i]->setSelected(true);
        const int objets = int(a->scene->items().size());

        frapper(*a, Qt::Key(touche));
        // Nothing asked: the elements and their handles are gone at once.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(a->_items().size(), 4 - choisis);
        // Each removed element takes 9 scene items with it; for example, 3 chosen elements remove
        // 27.
        QCOMPARE(int(a->scene->items().size()), objets - 9 * choisis);
        QCOMPARE(a->papers.size(), 2);
        valider(*a);
        // One keypress gives one history step, even when several elements go.
        QCOMPARE(a->historique()->taille_passe(), 1);

        a->annuler();
        QCOMPARE(a->_items().size(), 4);
        QCOMPARE(a->signature_actuelle(), depart);
        // Earlier placements were cleared by repartir_de_zero, so only this one step could be
        // undone.
        QVERIFY(!a->historique()->peut_annuler());
    }

    void rien_de_choisi_rien_ne_change()
    {
        auto a = atelier();
        poser(*a, {100, 100});
        poser(*a, {300, 300});
        a->repartir_de_zero();
        const QByteArray depart = a->signature_actuelle();
        frapper(*a, Qt::Key_Delete);
        frapper(*a, Qt::Key_Backspace);
        QCOMPARE(a->_items().size(), 2);
        QCOMPARE(a->papers.size(), 2);
        QCOMPARE(a->signature_actuelle(), depart);
        // Neither key leaves a change for the history to commit.
        QVERIFY(!a->historique()->valider());
    }

    void touche_avec_modificateur_ignoree()
    {
        auto a = atelier();
        poser(*a, {100, 100})->setSelected(true);
        QTRY_VERIFY(a->view->hasFocus() || a->view->viewport()->hasFocus());
        // Ctrl+Delete must leave the selected element in place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(a->_items().size(), 1);
    }
};

QTEST_MAIN(TstTouchesVue)
#include "tst_touches_vue.moc"
