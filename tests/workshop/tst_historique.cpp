/*
 * Tests an undo history of workshop snapshots, first on its own and then inside the print workshop
 * dialog driven by simulated mouse and keys. The history reaches its host only through three
 * callbacks: take a snapshot, sign it, restore it. A commit adds a point only when the new
 * signature differs from the current one. The signature tests fix which differences count. The
 * history tests check the depth cap, that a new point drops redo, and that no pause outlives a
 * restore. The workshop tests show that a gesture of any length yields one point, recorded once
 * the settling timer fires or the button is released.
 */
#include "outils_atelier.h"

#include "app/config.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"
#include "workshop/historique.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace outils;

namespace {

// Builds a snapshot in the aggregate order {orientation, sheets, elements}. The default single
// 595×842 sheet is the size the workshop later reports as A4.
PhotoAtelier photo(const QList<ElementPhoto> &elements, bool portrait = true,
                   QList<QSizeF> feuilles = {{595, 842}})
{
    return {portrait, std::move(feuilles), elements};
}

/// A host whose state is one number: each snapshot holds it in `x`.
struct HoteCompteur {
    // The whole host state. Capture writes it into the single element's x, and restore reads it
    // back from there.
    double valeur = 0;
    // Counts restore callbacks, so a test can tell how many undos actually reached the host.
    int restaurations = 0;
    // Set by each test after the history is built, because the history needs the host first. The
    // restore callback dereferences it.
    Historique *historique = nullptr;
    // Starts true, so reading false later proves valider() was called during a restore and refused
    // to commit.
    bool valide_pendant_restauration = true;
    // One 4×4 image shared by every snapshot, so two snapshots differ only by x.
    Original dessin = Original(image(4, 4).toImage());

    // The lambdas capture this. Each test declares the counter before its history, so the counter
    // outlives every call.
    Historique::Hote hote()
    {
        return {[this] { return photo({{dessin, {}, {}, valeur, 0, 4, 4}}); },
                [](const PhotoAtelier &p) { return signature_photo(p); },
                [this](const PhotoAtelier &p) {
                    // Index 0 always exists, because capture always builds exactly one element.
                    valeur = p.elements[0].x;
                    ++restaurations;
                    // A change reported during a restore is no new point.
                    valide_pendant_restauration = historique->valider();
                }};
    }
};

// Looks a button up by object name. findChild returns null when no child has that name.
QPushButton *bouton(PrintEditorDialog &atelier, const char *nom)
{
    return atelier.findChild<QPushButton *>(QLatin1String(nom));
}

} // namespace

class TstHistorique : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    // Builds an empty dialog and waits until it is the active window, because the key shortcuts
    // and mouse events the tests send need focus. qFatal stops the whole run when the window never
    // activates.
    static std::unique_ptr<PrintEditorDialog> atelier()
    {
        auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
        a->show();
        a->activateWindow();
        if (!QTest::qWaitForWindowActive(a.get()))
            qFatal("workshop not shown");
        return a;
    }

    /// Waits for the scene's notification of the last change and for its timer.
    static void laisser_reposer(PrintEditorDialog &a)
    {
        // The spy must exist before the wait. QGraphicsScene emits changed from the event loop,
        // not at the moment of the change.
        QSignalSpy changement(a.scene, &QGraphicsScene::changed);
        QVERIFY(changement.wait(2000));
        // The scene's change must have started the commit timer. QTRY then waits until that timer
        // has fired.
        QVERIFY(a.minuteur_validation()->isActive());
        QTRY_VERIFY(!a.minuteur_validation()->isActive());
    }

private slots:
    void initTestCase()
    {
        // Points HOME at the temporary directory, so the configuration is reloaded and written
        // there and not in the user's home.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("scene_bg_source", "couleur");
    }

    // The resize test expects RenduRapide::actif to turn on during a gesture. Resetting it before
    // each test keeps one test's value from leaking into the next.
    void init() { RenduRapide::actif = false; }

    // ---- Signature ----

    void signature_data()
    {
        // Two separate 10×10 images. The "autre image" row relies on their signatures differing.
        const QPixmap a = image(10, 10), b = image(10, 10);
        QTest::addColumn<PhotoAtelier>("premiere");
        QTest::addColumn<PhotoAtelier>("seconde");
        QTest::addColumn<bool>("egales");
        const ElementPhoto ea{Original(a.toImage()), {}, {}, 10.01, 20, 30, 40};
        const ElementPhoto eb{Original(b.toImage()), {}, {}, 100, 200, 30, 40};
        QTest::newRow("même état") << photo({ea, eb}) << photo({ea, eb}) << true;
        // Element order does not count, unlike sheet order in the last row.
        QTest::newRow("ordre d'empilement") << photo({ea, eb}) << photo({eb, ea}) << true;
        ElementPhoto proche = ea;
        proche.x = 10.04;
        // x moves from 10.01 to 10.04, a difference of 0.03, and the signatures stay equal.
        QTest::newRow("moins d'un vingtième") << photo({ea}) << photo({proche}) << true;
        ElementPhoto loin = ea;
        loin.x = 10.06;
        // x moves from 10.01 to 10.06, a difference of 0.05, and the signatures differ.
        QTest::newRow("un dixième") << photo({ea}) << photo({loin}) << false;
        ElementPhoto autre_image = ea;
        autre_image.original = Original(b.toImage());
        QTest::newRow("autre image") << photo({ea}) << photo({autre_image}) << false;
        ElementPhoto plus_large = ea;
        plus_large.w = 31;
        QTest::newRow("taille") << photo({ea}) << photo({plus_large}) << false;
        ElementPhoto avec_apercu = ea;
        avec_apercu.apercu = a;
        avec_apercu.vignette = b;
        // The preview and thumbnail are working copies and play no part in the signature.
        QTest::newRow("copie de travail") << photo({ea}) << photo({avec_apercu}) << true;
        QTest::newRow("orientation") << photo({ea}) << photo({ea}, false) << false;
        // The rounding tolerance covers sheet sizes too: 595.28×841.89 and 595.3×841.9 sign alike.
        QTest::newRow("feuille arrondie") << photo({}, true, {{595.28, 841.89}})
                                          << photo({}, true, {{595.3, 841.9}}) << true;
        // One sheet against two of the same size counts as a change.
        QTest::newRow("feuilles") << photo({}) << photo({}, true, {{595, 842}, {595, 842}}) << false;
        QTest::newRow("ordre des feuilles")
            << photo({}, true, {{595, 842}, {420, 595}}) << photo({}, true, {{420, 595}, {595, 842}})
            << false;
    }

    void signature()
    {
        QFETCH(PhotoAtelier, premiere);
        QFETCH(PhotoAtelier, seconde);
        QFETCH(bool, egales);
        // Compares only equality of the two signatures, never their contents.
        QCOMPARE(signature_photo(premiere) == signature_photo(seconde), egales);
    }

    // ---- The history alone ----

    void historique_seul()
    {
        HoteCompteur compteur;
        Historique historique(compteur.hote());
        compteur.historique = &historique;
        // The state at construction is already current, so committing it unchanged adds nothing.
        QVERIFY(!historique.valider());
        QVERIFY(!historique.annuler());
        QVERIFY(!historique.retablir());

        compteur.valeur = 1;
        QVERIFY(historique.valider());
        compteur.valeur = 2;
        QVERIFY(historique.valider());
        QVERIFY(historique.peut_annuler());
        QVERIFY(historique.annuler());
        QCOMPARE(compteur.valeur, 1.0);
        // The commit made from inside the restore callback was refused.
        QVERIFY(!compteur.valide_pendant_restauration);
        // The pause set for the restore is lifted once annuler() returns.
        QVERIFY(!historique.en_pause());
        QVERIFY(historique.peut_retablir());
        QVERIFY(historique.retablir());
        QCOMPARE(compteur.valeur, 2.0);

        // A new point empties the future.
        QVERIFY(historique.annuler());
        compteur.valeur = 5;
        QVERIFY(historique.valider());
        QVERIFY(!historique.peut_retablir());
        QVERIFY(!historique.retablir());
        QCOMPARE(compteur.valeur, 5.0);

        // After oublier() nothing can be undone, and the unchanged state still makes no new point.
        historique.oublier();
        QVERIFY(!historique.peut_annuler());
        QVERIFY(!historique.valider());
    }

    void profondeur()
    {
        HoteCompteur compteur;
        Historique historique(compteur.hote());
        compteur.historique = &historique;
        // States 0 to 41 make 42 in all. The past keeps PROFONDEUR of them, so the 40 undos end on
        // 1 and state 0 has been dropped.
        for (int i = 1; i <= 41; ++i) {
            compteur.valeur = i;
            QVERIFY(historique.valider());
        }
        QCOMPARE(historique.taille_passe(), Historique::PROFONDEUR);
        for (int i = 0; i < 40; ++i)
            QVERIFY(historique.annuler());
        QVERIFY(!historique.annuler());
        QCOMPARE(compteur.valeur, 1.0);
        // Each of the 40 successful undos restored once. The refused 41st did not call the host.
        QCOMPARE(compteur.restaurations, 40);
    }

    void restauration_qui_echoue_leve_la_pause()
    {
        double valeur = 0;
        const Original petite(image(2, 2).toImage());
        // An inline host whose restore always throws. The capture lambda reads valeur by
        // reference.
        Historique historique({[&] { return photo({{petite, {}, {}, valeur, 0, 2, 2}}); },
                               [](const PhotoAtelier &p) { return signature_photo(p); },
                               [](const PhotoAtelier &) { throw std::runtime_error("échec"); }});
        valeur = 1;
        QVERIFY(historique.valider());
        // The host's exception leaves annuler() unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, historique.annuler());
        // Even when the restore throws, the history does not stay paused.
        QVERIFY(!historique.en_pause());
    }

    // ---- The workshop ----

    void au_depart_rien_a_annuler()
    {
        auto a = atelier();
        QVERIFY(a->historique());
        QVERIFY(!bouton(*a, "annuler")->isEnabled());
        QVERIFY(!bouton(*a, "retablir")->isEnabled());
        QVERIFY(!a->historique()->valider());
        // The opening state is recorded as current, so the workshop signature and the history's
        // current signature already match.
        QCOMPARE(a->signature_actuelle(), a->historique()->signature_courante());
    }

    void un_long_glisser_fait_un_point()
    {
        auto a = atelier();
        // Places a 200×150 item at (100,100). repartir_de_zero then makes that layout the starting
        // state, as the zero past size shows.
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        a->repartir_de_zero();
        QSignalSpy modifie(a.get(), &PrintEditorDialog::historique_modifie);
        EditorView *vue = a->view;
        const QPoint depart = ecran(vue, centre(element));
        // The drag starts on the element's centre, mapped to viewport coordinates.
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        // Twenty steps 40 ms apart: longer than the delay, never still for it.
        for (int i = 1; i <= 20; ++i) {
            QTest::mouseMove(vue->viewport(), depart + QPoint(5 * i, 2 * i));
            QTest::qWait(40);
        }
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, depart + QPoint(100, 40));
        // Right after release no point exists yet. It appears only when the commit timer fires.
        QCOMPARE(a->historique()->taille_passe(), 0);
        QTRY_COMPARE(a->historique()->taille_passe(), 1);
        // Exactly one notification for the whole drag.
        QCOMPARE(modifie.size(), 1);
        QVERIFY(bouton(*a, "annuler")->isEnabled());
        const QPointF arrivee = element->pos();
        QVERIFY(arrivee.x() > 150);

        a->annuler();
        // After a restore the tests read items through _items() and never through pointers taken
        // before it.
        QCOMPARE(a->_items().size(), 1);
        QCOMPARE(a->_items()[0]->pos(), QPointF(100, 100));
        QVERIFY(!bouton(*a, "annuler")->isEnabled());
        QVERIFY(bouton(*a, "retablir")->isEnabled());
        QCOMPARE(modifie.size(), 2);
        // The restore is reported too, and makes no point.
        laisser_reposer(*a);
        QCOMPARE(a->historique()->taille_passe(), 0);
        QVERIFY(bouton(*a, "retablir")->isEnabled());

        // Ctrl+Y redoes back to the end position of the drag.
        QTest::keyClick(a.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(a->_items()[0]->pos(), arrivee);
        QCOMPARE(modifie.size(), 3);
    }

    // Held still longer than the delay in the middle of a move or a resize:
    // still one point, recorded by the release, and one undo brings it all back.
    void un_glisser_avec_une_pause_fait_un_point_data()
    {
        QTest::addColumn<bool>("poignee");
        QTest::newRow("déplacement") << false;
        QTest::newRow("redimensionnement") << true;
    }

    void un_glisser_avec_une_pause_fait_un_point()
    {
        QFETCH(bool, poignee);
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        a->repartir_de_zero();
        EditorView *vue = a->view;
        // In the resize case the press lands on the bottom-right handle and not on the body.
        const QPoint depart = poignee ? ecran(vue, element->handles["bottom_right"]->scenePos())
                                      : ecran(vue, centre(element));
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        QTest::mouseMove(vue->viewport(), depart + QPoint(30, 10));
        // The button is still held while the scene settles and the timer fires. The unfinished
        // gesture records nothing.
        laisser_reposer(*a);
        QCOMPARE(a->historique()->taille_passe(), 0);
        QTest::mouseMove(vue->viewport(), depart + QPoint(60, 20));
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, depart + QPoint(60, 20));
        QTRY_COMPARE(a->historique()->taille_passe(), 1);
        const QByteArray apres = a->signature_actuelle();
        // A move shifts the position and a resize widens the rect. Either proves the gesture took
        // effect.
        QVERIFY(element->pos() != QPointF(100, 100) || element->rect.width() > 200);
        // The timer's later firing does not add a second point for the same gesture.
        QTRY_VERIFY(!a->minuteur_validation()->isActive());
        QCOMPARE(a->historique()->taille_passe(), 1);

        a->annuler();
        QCOMPARE(a->_items()[0]->pos(), QPointF(100, 100));
        QCOMPARE(a->_items()[0]->rect, QRectF(0, 0, 200, 150));
        QVERIFY(!a->historique()->peut_annuler());
        a->retablir();
        QCOMPARE(a->signature_actuelle(), apres);
    }

    // A snapshot taken in the middle of a resize (an undo key held with the
    // mouse) keeps no thumbnail scaled roughly for the gesture.
    void une_photo_ne_garde_pas_la_vignette_grossiere()
    {
        auto a = atelier();
        // Thin black diagonals every third pixel. A rough scale of this pattern differs from a
        // smooth one pixel for pixel.
        QImage motif(301, 203, QImage::Format_RGB32);
        for (int y = 0; y < motif.height(); ++y)
            for (int x = 0; x < motif.width(); ++x)
                motif.setPixel(x, y, (x + y) % 3 ? qRgb(250, 250, 250) : qRgb(0, 0, 0));
        auto *element = new ResizablePixmapItem(QPixmap::fromImage(motif));
        a->scene->addItem(element);
        element->setPos(100, 100);
        EditorView *vue = a->view;
        const QPoint depart = ecran(vue, element->handles["bottom_right"]->scenePos());
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        QTest::mouseMove(vue->viewport(), depart + QPoint(37, 0));
        // The resize in progress has switched to fast rendering, so the live thumbnail is the
        // rough one.
        QVERIFY(RenduRapide::actif);
        // The snapshot is taken mid-gesture, before the release.
        const PhotoAtelier photo = a->photo_etat();
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, depart + QPoint(37, 0));

        a->restaurer_etat(photo);
        ResizablePixmapItem *rendu = a->_items()[0];
        const QSize taille(photo.elements[0].w, photo.elements[0].h);
        // The handle drag really enlarged the item past its 301-pixel source width.
        QVERIFY(taille.width() > 301);
        QCOMPARE(rendu->pixmap().size(), taille);
        // The restored thumbnail equals a smooth scale of the preview to the snapshot size, not
        // the rough thumbnail shown during the gesture.
        QCOMPARE(rendu->pixmap().toImage(),
                 rendu->_preview_pixmap()
                     .scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .toImage());
    }

    void un_clic_ne_fait_pas_de_point()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        a->repartir_de_zero();
        EditorView *vue = a->view;
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, ecran(vue, centre(element)));
        // Selection changes, but selection is not part of the signature, so no point appears even
        // after settling.
        QVERIFY(element->isSelected());
        laisser_reposer(*a);
        QCOMPARE(a->historique()->taille_passe(), 0);
        QVERIFY(!bouton(*a, "annuler")->isEnabled());
    }

    void annuler_aussitot_apres_un_deplacement()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        a->repartir_de_zero();
        EditorView *vue = a->view;
        glisser(vue, ecran(vue, centre(element)), ecran(vue, centre(element)) + QPoint(60, 0));
        QVERIFY(element->pos().x() > 130);
        // The move is not recorded yet, because the timer has not fired.
        QVERIFY(a->historique()->taille_passe() == 0);
        // Ctrl+Z still undoes the move. Redo is available afterwards, so the pending move was
        // recorded before the undo.
        QTest::keyClick(a.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(a->_items().size(), 1);
        QCOMPARE(a->_items()[0]->pos(), QPointF(100, 100));
        QVERIFY(a->historique()->peut_retablir());
    }

    // Typing a zoom leaves the focus in its field: undo and redo still reach the history.
    void annuler_et_retablir_depuis_le_champ_du_zoom()
    {
        auto a = atelier();
        poser(*a, {0, 0});
        a->repartir_de_zero();
        a->_items()[0]->setPos(50, 0);
        a->_valider_historique();
        // The spin box's inner line edit receives the typed keys.
        auto *champ = a->zoom_spin()->findChild<QLineEdit *>();
        QVERIFY(champ);
        a->zoom_spin()->setFocus();
        // Ctrl+A selects the current text, so typing replaces it.
        QTest::keyClick(champ, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(champ, "150");
        QTest::keyClick(champ, Qt::Key_Return);
        QCOMPARE(a->zoom_spin()->value(), 150);
        QVERIFY(a->zoom_spin()->hasFocus());
        // Ctrl+Z from the focused field reaches the workshop history and restores the item's
        // position.
        QTest::keyClick(champ, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(a->_items()[0]->pos(), QPointF(0, 0));
        QTest::keyClick(champ, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(a->_items()[0]->pos(), QPointF(50, 0));
    }

    void quarante_et_un_deplacements()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {0, 0});
        a->repartir_de_zero();
        for (int i = 1; i <= 41; ++i) {
            // 41 committed moves on top of the placed layout.
            a->_items()[0]->setPos(10 * i, 0);
            a->_valider_historique();
        }
        QCOMPARE(a->historique()->taille_passe(), 40);
        // 41 undos, though only 40 points exist. The last one does nothing.
        for (int i = 0; i < 41; ++i)
            a->annuler();
        // The first move stays: it fell off the bottom of the history.
        QCOMPARE(a->_items()[0]->pos(), QPointF(10, 0));
        QVERIFY(!bouton(*a, "annuler")->isEnabled());
        Q_UNUSED(element);
    }

    void rien_a_retablir_apres_un_changement_data()
    {
        QTest::addColumn<bool>("juste_avant");
        QTest::newRow("changement ancien") << false;
        QTest::newRow("changement juste avant la touche") << true;
    }

    void rien_a_retablir_apres_un_changement()
    {
        QFETCH(bool, juste_avant);
        auto a = atelier();
        poser(*a, {0, 0});
        a->repartir_de_zero();
        a->_items()[0]->setPos(50, 0);
        a->_valider_historique();
        a->annuler();
        QVERIFY(a->historique()->peut_retablir());
        // A change made after the undo but not yet committed.
        a->_items()[0]->setPos(0, 300);
        // In the "just before" case the redo key arrives before the commit timer fires.
        if (!juste_avant)
            laisser_reposer(*a);
        QTest::keyClick(a.get(), Qt::Key_Y, Qt::ControlModifier);
        // Redo does not overwrite the fresh change. The change is kept and the redo history is
        // cleared.
        QCOMPARE(a->_items()[0]->pos(), QPointF(0, 300));
        QVERIFY(!a->historique()->peut_retablir());
        QVERIFY(!bouton(*a, "retablir")->isEnabled());
        // Ctrl+Shift+Z also leaves the position unchanged.
        QTest::keyClick(a.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(a->_items()[0]->pos(), QPointF(0, 300));
    }

    void annuler_un_changement_de_format()
    {
        auto a = atelier();
        poser(*a, {100, 100});
        a->repartir_de_zero();
        // A5 gives a 420×595 sheet.
        a->choisir_format("A5");
        a->_valider_historique();
        QCOMPARE(a->papers[0]->rect().size(), QSizeF(420, 595));
        a->annuler();
        QCOMPARE(a->papers.size(), 1);
        QCOMPARE(a->papers[0]->rect().size(), QSizeF(595, 842));
        QCOMPARE(a->nom_format(), QString("A4"));
        // The undo also brings back the format name and the sheet label, not only the sheet
        // rectangles.
        QCOMPARE(a->label_feuilles()->text(), QString("1 page à imprimer  ·  A4"));
        // A sheet added after the undo is A4-sized, so the restored format is the one used for new
        // sheets.
        a->ajouter_feuilles(1);
        QCOMPARE(a->papers[1]->rect().size(), QSizeF(595, 842));
    }

    void un_point_meme_quand_la_scene_ne_se_repose_pas()
    {
        // Thumbnails arriving one after another repaint the scene more often
        // than the settling delay: a change made meanwhile still gets its point.
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100});
        a->repartir_de_zero();
        QTimer repeint;
        // Repaints every third of the commit delay, so the scene never stays still for a full
        // delay.
        repeint.setInterval(PrintEditorDialog::DELAI_VALIDATION / 3);
        // Updates a small rect away from the item, which keeps QGraphicsScene::changed firing.
        QObject::connect(&repeint, &QTimer::timeout, a.get(), [&a] { a->scene->update(QRectF(300, 300, 10, 10)); });
        repeint.start();
        element->setPos(element->pos() + QPointF(40, 0));
        QElapsedTimer attente;
        attente.start();
        QTRY_VERIFY_WITH_TIMEOUT(bouton(*a, "annuler")->isEnabled(), 3000);
        // The commit must come within ATTENTE_VALIDATION_MAX plus 500 ms of the move, although the
        // scene never settles.
        QVERIFY(attente.elapsed() < PrintEditorDialog::ATTENTE_VALIDATION_MAX + 500);
        repeint.stop();
        a->annuler();
        QCOMPARE(a->_items().size(), 1);
        QCOMPARE(a->_items()[0]->pos(), QPointF(100, 100));
    }

    void annuler_une_orientation()
    {
        auto a = atelier();
        a->_toggle_orientation();
        a->_valider_historique();
        QVERIFY(!a->est_portrait());
        a->annuler();
        QVERIFY(a->est_portrait());
        // Back in portrait, the button again shows the text that offers the landscape switch.
        QCOMPARE(bouton(*a, "orientation")->text(), QString("⬒  Paysage"));
        QCOMPARE(a->papers[0]->rect().size(), QSizeF(595, 842));
    }

    void l_empilement_revient()
    {
        auto a = atelier();
        ResizablePixmapItem *dessous = poser(*a, {100, 100}, 200, 150, Qt::red);
        ResizablePixmapItem *dessus = poser(*a, {150, 150}, 200, 150, Qt::blue);
        ResizablePixmapItem *autre = poser(*a, {100, 600});
        // Items are identified by their images' cache keys, because undo may replace the item
        // objects.
        const qint64 cle_dessus = dessus->original.image().cacheKey();
        const qint64 cle_dessous = dessous->original.image().cacheKey();
        const qint64 cle_autre = autre->original.image().cacheKey();
        a->repartir_de_zero();
        autre->setPos(120, 600);
        a->_valider_historique();
        a->annuler();
        // Where they overlap, the one that was above is above again.
        QGraphicsItem *visible = a->scene->items(QPointF(250, 200)).value(0);
        QCOMPARE(visible->type(), int(ResizablePixmapItem::Type));
        QCOMPARE(static_cast<ResizablePixmapItem *>(visible)->original.image().cacheKey(), cle_dessus);
        QList<qint64> ordre;
        for (ResizablePixmapItem *element : a->_items())
            ordre << element->original.image().cacheKey();
        // The items placed dessous, dessus, autre come back in reverse placement order.
        QCOMPARE(ordre, (QList<qint64>{cle_autre, cle_dessus, cle_dessous}));
    }

    void les_images_sont_partagees()
    {
        auto a = atelier();
        // Placed at 3000×2000 and then set to exactly 300×200.
        ResizablePixmapItem *element = poser(*a, {100, 100}, 3000, 2000);
        element->poser_taille_exacte(300, 200);
        // Builds the preview cache that the snapshot must reuse.
        element->preparer_manipulation(); // as a handle press does
        const qint64 original = element->original.image().cacheKey();
        const qint64 apercu = element->_apercu_cache->cacheKey();
        const qint64 vignette = element->pixmap().cacheKey();
        a->repartir_de_zero();
        const PhotoAtelier photo = a->photo_etat();
        // The snapshot holds the same images, with identical cache keys, for the original, preview
        // and thumbnail.
        QCOMPARE(photo.elements[0].original.image().cacheKey(), original);
        QCOMPARE(photo.elements[0].apercu->cacheKey(), apercu);
        QCOMPARE(photo.elements[0].vignette.cacheKey(), vignette);
        QCOMPARE(photo.elements[0].w, 300);
        QCOMPARE(photo.elements[0].h, 200);

        element->setPos(400, 400);
        a->_valider_historique();
        a->annuler();
        ResizablePixmapItem *rendu = a->_items()[0];
        // The restore puts those same images back rather than recomputing them.
        QCOMPARE(rendu->original.image().cacheKey(), original);
        QCOMPARE(rendu->_apercu_cache->cacheKey(), apercu);
        QCOMPARE(rendu->pixmap().cacheKey(), vignette);
        QCOMPARE(rendu->rect, QRectF(0, 0, 300, 200));
        // The resize handle is placed at the restored rect's bottom-right corner.
        QCOMPARE(rendu->handles.value("bottom_right")->pos(), QPointF(300, 200));
        QCOMPARE(rendu->pos(), QPointF(100, 100));
    }

    void une_taille_sans_vignette_est_recalculee()
    {
        auto a = atelier();
        const QPixmap grande = image(800, 400);
        // An element with no preview or thumbnail, at 100×90 from an 800×400 source.
        PhotoAtelier photo{true, {{595, 842}}, {{Original(grande.toImage()), {}, {}, 10, 20, 100, 90}}};
        a->restaurer_etat(photo);
        QCOMPARE(a->_items().size(), 1);
        // The thumbnail is computed at the stored size, even though that ratio differs from the
        // source's 2:1.
        QCOMPARE(a->_items()[0]->pixmap().size(), QSize(100, 90));
        QCOMPARE(a->_items()[0]->original.image().cacheKey(), grande.toImage().cacheKey());
        QCOMPARE(a->_items()[0]->pos(), QPointF(10, 20));
    }

    void la_signature_suit_l_etat()
    {
        auto a = atelier();
        poser(*a, {100, 100});
        const QByteArray avant = a->signature_actuelle();
        QCOMPARE(a->signature_actuelle(), avant);
        // Selecting changes nothing in the signature.
        a->_items()[0]->setSelected(true);
        QCOMPARE(a->signature_actuelle(), avant);
        // A 0.02 shift is under the tolerance. The 1-unit shift below is not.
        a->_items()[0]->setPos(100.02, 100);
        QCOMPARE(a->signature_actuelle(), avant);
        a->_items()[0]->setPos(101, 100);
        QVERIFY(a->signature_actuelle() != avant);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test. The moc include is
// required because the class declared in this file uses Q_OBJECT.
QTEST_MAIN(TstHistorique)
#include "tst_historique.moc"
