/*
 * Drives the print workshop's EditorView through Qt Test: mouse panning and its click threshold,
 * element and sheet drags, keyboard copy and paste, context menus, and the desk background's
 * sources, composition and painting. Most slots build a fresh PrintEditorDialog through atelier()
 * and place elements with helpers such as poser and ecran. They then send real mouse and key
 * events to the viewport and check selection, positions, scroll values, cursors and menu labels.
 * Configuration is shared state: initTestCase points HOME at a temporary directory, init resets
 * the fast-render flag and the desk source before each slot, and slots that write other keys reset
 * them once done. Background slots also call FondBureau directly and compare painted pixels.
 */
#include "outils_atelier.h"

#include "app/config.h"
#include "workshop/background01.h"
#include "workshop/pile_elements.h"
#include "workshop/fond_bureau.h"
#include "workshop/graphics_items.h"
#include "workshop/handle_item.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace outils;

namespace {

// Flattens a menu into comparable strings: a separator becomes "—" and a disabled action keeps its
// text with " [grisé]" appended. An enabled and a disabled entry with the same label therefore
// compare different.
QStringList textes(const QMenu &menu)
{
    QStringList liste;
    for (const QAction *action : menu.actions())
        liste << (action->isSeparator() ? QStringLiteral("—")
                                        : action->text() + (action->isEnabled() ? "" : " [grisé]"));
    return liste;
}

// Returns the scroll position as (horizontal value, vertical value), so a pan can be checked as a
// plain QPoint difference.
QPoint defilement(const EditorView *vue)
{
    return {vue->horizontalScrollBar()->value(), vue->verticalScrollBar()->value()};
}

/// Whether the JPEG data is baseline with three components sampled 1×1 (4:4:4).
bool jpeg_base_444(const QByteArray &octets, QSize &taille)
{
    // Walks the JPEG segments from offset 2, past the two-byte start marker. Each segment is 0xFF,
    // a marker byte and a big-endian length that counts its own two bytes. The loop stops once
    // fewer than five bytes remain, and then reports false because no baseline frame header was
    // met.
    for (qsizetype i = 2; i + 4 < octets.size();) {
        // Anything other than 0xFF where a segment should begin ends the scan as not matching.
        if (uchar(octets[i]) != 0xFF)
            return false;
        const uchar marqueur = uchar(octets[i + 1]);
        const int longueur = (uchar(octets[i + 2]) << 8) | uchar(octets[i + 3]);
        if (marqueur >= 0xC1 && marqueur <= 0xCF && marqueur != 0xC4 && marqueur != 0xC8
            && marqueur != 0xCC)
            return false; // progressive, extended or lossless
        // In the baseline frame header, byte 0 is the sample precision, bytes 1–2 the height and
        // bytes 3–4 the width. Byte 5 is the component count, followed by three bytes per
        // component whose middle byte holds the sampling factors.
        if (marqueur == 0xC0) {
            const char *sof = octets.constData() + i + 4;
            // The size is filled in before the format checks, so the caller gets it even when the
            // answer is false.
            taille = QSize((uchar(sof[3]) << 8) | uchar(sof[4]), (uchar(sof[1]) << 8) | uchar(sof[2]));
            if (sof[0] != 8 || sof[5] != 3)
                return false;
            // Each of the three components must have 0x11, one horizontal and one vertical sample,
            // for the data to be 4:4:4.
            for (int c = 0; c < 3; ++c)
                if (uchar(sof[6 + 3 * c + 1]) != 0x11)
                    return false;
            return true;
        }
        // Skips the marker pair plus the segment, whose length already includes its two length
        // bytes.
        i += 2 + longueur;
    }
    return false;
}

} // namespace

// Each private slot is one test. Slots ending in _data feed rows to the slot of the same name,
// which reads them with QFETCH.
class TstEditorView : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    /// A shown workshop of `feuilles` A4 sheets, fitted.
    std::unique_ptr<PrintEditorDialog> atelier(int feuilles = 1)
    {
        // Starts with no pictures. The dialog then holds one sheet, so adding feuilles - 1 sheets
        // yields exactly feuilles, as the three-sheet slots rely on when they index papers[2].
        auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
        if (feuilles > 1)
            a->ajouter_feuilles(feuilles - 1);
        a->show();
        a->activateWindow();
        // qFatal stops the whole run: every later mouse event would target an inactive window and
        // fail in confusing ways.
        if (!QTest::qWaitForWindowActive(a.get()))
            qFatal("workshop not shown");
        // Fitting after the window is shown gives the viewport its real size, so the
        // scene-to-screen mapping used by ecran matches what the events hit.
        a->_fit_view();
        return a;
    }

private slots:
    void initTestCase()
    {
        // HOME points at the temporary directory, which lives as long as the test object, before
        // the configuration is reloaded.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void init()
    {
        // Several slots assert that a press turns RenduRapide::actif on. Clearing it first keeps a
        // leftover true from an earlier slot from passing those checks.
        RenduRapide::actif = false;
        // The plain colour source is the baseline that mode_de_mise_a_jour and the pixel
        // comparisons start from.
        config::ecrire("scene_bg_source", "couleur");
    }

    // ---- Panning and clicks ----

    void clic_ou_deplacement_data()
    {
        // Travel in pixels, counted as |dx| + |dy|. Rows at 3 and 4 sit on either side of the
        // click threshold.
        QTest::addColumn<int>("trajet");
        // Expected selection after release. A click on the desk clears the selection, while a pan
        // leaves it alone.
        QTest::addColumn<bool>("deplace");
        QTest::newRow("3 pixels: un clic") << 3 << false;
        QTest::newRow("4 pixels: un déplacement") << 4 << true;
        QTest::newRow("40 pixels") << 40 << true;
    }

    void clic_ou_deplacement()
    {
        QFETCH(int, trajet);
        QFETCH(bool, deplace);
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100});
        element->setSelected(true);
        EditorView *vue = a->view;
        // Scene point (-28, 400) lies on the desk left of the first sheet, where a left press pans
        // instead of selecting.
        const QPoint depart = ecran(vue, {-28, 400});
        QVERIFY(vue->zone_de_deplacement(depart));
        // Gives the scene room around the visible area, so the scroll bars are not clamped and the
        // exact scroll shift can be compared.
        vue->_assurer_place();
        const QPoint avant = defilement(vue);

        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        QCOMPARE(vue->viewport()->cursor().shape(), Qt::ClosedHandCursor);
        QVERIFY(RenduRapide::actif);
        // Diagonal travel: |dx| + |dy| counts.
        const QPoint arrivee = depart + QPoint(trajet - trajet / 2, trajet / 2);
        QTest::mouseMove(vue->viewport(), arrivee);
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, arrivee);

        QCOMPARE(element->isSelected(), deplace);
        // Even a 3-pixel click scrolls the view by its travel, against the mouse direction. Only
        // the selection outcome depends on the threshold.
        QCOMPARE(defilement(vue), avant - (arrivee - depart));
        QCOMPARE(element->pos(), QPointF(100, 100));
        QCOMPARE(vue->viewport()->cursor().shape(), Qt::ArrowCursor);
        // Release schedules the full-quality render; QTRY then waits for the event loop to switch
        // the fast mode off.
        QVERIFY(vue->rendu_fin_programme());
        QTRY_VERIFY(!RenduRapide::actif);
    }

    void deplacement_laisse_de_la_place()
    {
        auto a = atelier();
        EditorView *vue = a->view;
        const QRectF visible = vue->mapToScene(vue->viewport()->rect()).boundingRect();
        vue->_assurer_place();
        QRectF apres = vue->mapToScene(vue->viewport()->rect()).boundingRect();
        // _assurer_place must not visibly move the view: the centre may shift by less than 2 scene
        // units.
        QVERIFY(std::abs(apres.center().x() - visible.center().x()) < 2);
        QVERIFY(std::abs(apres.center().y() - visible.center().y()) < 2);
        // The scene rect must extend beyond the visible area by its larger side in every
        // direction. For an 800 × 600 visible area, that is 800 units on each side.
        const double marge = std::max(visible.width(), visible.height());
        QVERIFY(a->scene->sceneRect().contains(visible.adjusted(-marge, -marge, marge, marge)));
        // Panning far left and up is possible at once, with every sheet in view.
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, ecran(vue, {-28, 400}));
        QTest::mouseMove(vue->viewport(), ecran(vue, {-28, 400}) + QPoint(200, 150));
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, ecran(vue, {-28, 400}));
        // The release is sent at the press point, yet the view stays shifted by the move. More
        // than 100 scene units leftwards proves the extended scene rect left room to pan.
        QVERIFY(vue->mapToScene(vue->viewport()->rect()).boundingRect().left() < visible.left() - 100);
    }

    void bouton_du_milieu_deplace_meme_sur_un_element()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        element->setSelected(true);
        EditorView *vue = a->view;
        const QPoint sur = ecran(vue, centre(element));
        // Over an element a left press would not pan, so this checks that the middle button pans
        // regardless of what lies under it.
        QVERIFY(!vue->zone_de_deplacement(sur));
        vue->_assurer_place();
        const QPoint avant = defilement(vue);

        glisser(vue, sur, sur + QPoint(30, 20), Qt::MiddleButton);
        QCOMPARE(element->pos(), QPointF(100, 100));
        // The viewport shifts by exactly the 30, 20 of the drag and the element keeps its place.
        QCOMPARE(defilement(vue), avant - QPoint(30, 20));
        QVERIFY(element->isSelected());

        // A middle click leaves the selection alone.
        QTest::mouseClick(vue->viewport(), Qt::MiddleButton, {}, sur);
        QVERIFY(element->isSelected());
    }

    void glisser_un_element_le_deplace()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100}, 200, 150);
        // Marks the element as freshly pasted, so the drag can be shown to clear that state.
        element->marquer_colle(true);
        EditorView *vue = a->view;
        const QPoint sur = ecran(vue, centre(element));
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, sur);
        QVERIFY(RenduRapide::actif);
        QTest::mouseMove(vue->viewport(), sur + QPoint(20, 0));
        QTest::mouseMove(vue->viewport(), sur + QPoint(40, 0));
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, sur + QPoint(40, 0));
        // Only a lower bound: 40 screen pixels map to an unknown number of scene units at the
        // fitted zoom, and any move past 110 shows the element followed the mouse.
        QVERIFY(element->pos().x() > 110);
        QVERIFY(!element->fraichement_colle);
        // As with a pan, ending an element drag schedules a full-quality render.
        QVERIFY(vue->rendu_fin_programme());
    }

    void bande_avec_ctrl_ajoute_a_la_selection()
    {
        auto a = atelier();
        ResizablePixmapItem *choisi = poser(*a, {40, 40});
        ResizablePixmapItem *touche = poser(*a, {300, 300});
        ResizablePixmapItem *loin = poser(*a, {300, 600});
        choisi->setSelected(true);
        EditorView *vue = a->view;
        // From the sheet's empty area to the middle of the second element.
        glisser(vue, ecran(vue, {250, 250}), ecran(vue, {350, 330}), Qt::LeftButton,
                Qt::ControlModifier);
        QVERIFY(choisi->isSelected());
        QVERIFY(touche->isSelected());
        // The element at (300, 600) is outside the band and stays unselected. No sheet is ever
        // picked by the band.
        QVERIFY(!loin->isSelected());
        for (PaperItem *feuille : a->papers)
            QVERIFY(!feuille->isSelected());
        QCOMPARE(a->view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    // ---- Sheet drag ----

    void glisser_une_feuille_la_range_ailleurs()
    {
        auto a = atelier(3);
        // Slot rectangles before the drag. Sheets swap slots, but the set of rectangles must come
        // out identical.
        const QList<QRectF> avant = rects(*a);
        PaperItem *premiere = a->papers[0];
        PaperItem *deuxieme = a->papers[1];
        PaperItem *troisieme = a->papers[2];
        ResizablePixmapItem *sur_1 = poser(*a, avant[0].topLeft() + QPointF(50, 60), 100, 80, Qt::red);
        ResizablePixmapItem *sur_2 = poser(*a, avant[1].topLeft() + QPointF(70, 90), 100, 80, Qt::green);
        ResizablePixmapItem *sur_3 = poser(*a, avant[2].topLeft() + QPointF(10, 20), 100, 80, Qt::blue);
        // On the desk between pages 1 and 2.
        ResizablePixmapItem *bureau = poser(*a, {603, 300}, 40, 40);
        EditorView *vue = a->view;

        // Presses on empty paper near the bottom of the first sheet, away from its element.
        const QPoint depart = ecran(vue, avant[0].topLeft() + QPointF(300, 700));
        const QPoint arrivee = ecran(vue, {avant[2].center().x() + 100, 400});
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        // A travel of 2 + 1 = 3 stays under the threshold: no sheet drag and no insertion line
        // yet.
        QTest::mouseMove(vue->viewport(), depart + QPoint(2, 1));
        QVERIFY(!premiere->en_deplacement);
        QVERIFY(!vue->trait_insertion());
        // 3 + 1 = 4 crosses the threshold: the sheet drag starts, with the horizontal-resize
        // cursor and fast rendering.
        QTest::mouseMove(vue->viewport(), depart + QPoint(3, 1));
        QVERIFY(premiere->en_deplacement);
        QCOMPARE(vue->viewport()->cursor().shape(), Qt::SizeHorCursor);
        QVERIFY(RenduRapide::actif);
        QTest::mouseMove(vue->viewport(), arrivee);
        QVERIFY(vue->trait_insertion());
        // The insertion line sits 28 scene units right of the last sheet's edge, in the desk gap
        // after it.
        QCOMPARE(vue->trait_insertion()->x1(), avant[2].right() + 28);
        // The line is drawn in orange over the desk.
        const QImage ecran_ = vue->viewport()->grab().toImage();
        const QColor trait = ecran_.pixelColor(ecran(vue, {avant[2].right() + 28, 400}));
        // Accepts an orange range rather than one exact colour, so antialiasing and blending over
        // the desk do not break the check. The failing colour name is printed.
        QVERIFY2(trait.red() > 200 && trait.green() > 120 && trait.green() < 190 && trait.blue() < 60,
                 qPrintable(trait.name()));
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, arrivee);

        // Dropped after the third sheet, the first sheet moves to the end and the others shift one
        // rank left.
        QCOMPARE(a->papers, (QList<PaperItem *>{deuxieme, troisieme, premiere}));
        QVERIFY(!premiere->en_deplacement);
        QVERIFY(!vue->trait_insertion());
        // Labels follow the new rank, not the sheet object.
        QCOMPARE(premiere->etiquette()->text(), QString("Page 3"));
        QCOMPARE(rects(*a), avant);
        // Each element travels with its sheet and keeps its offset: sur_1 was at (50, 60) inside
        // slot 0 and is now at the same offset inside slot 2.
        QCOMPARE(sur_1->pos(), avant[2].topLeft() + QPointF(50, 60));
        QCOMPARE(sur_2->pos(), avant[0].topLeft() + QPointF(70, 90));
        QCOMPARE(sur_3->pos(), avant[1].topLeft() + QPointF(10, 20));
        QCOMPARE(bureau->pos(), QPointF(603, 300));
    }

    void feuille_lachee_a_sa_place_ou_clic()
    {
        auto a = atelier(3);
        const QList<PaperItem *> ordre = a->papers;
        ResizablePixmapItem *element = poser(*a, {50, 50});
        element->setSelected(true);
        EditorView *vue = a->view;
        const QPoint depart = ecran(vue, {300, 700});

        // Left of the centre of page 2: the same rank.
        glisser(vue, depart, ecran(vue, {a->papers[1]->scene_page_rect().center().x() - 30, 700}));
        QCOMPARE(a->papers, ordre);
        QVERIFY(element->isSelected());

        // Within three pixels: a click on the sheet.
        glisser(vue, depart, depart + QPoint(2, 1));
        QCOMPARE(a->papers, ordre);
        QVERIFY(!element->isSelected());
        QCOMPARE(element->pos(), QPointF(50, 50));
    }

    void annuler_pendant_un_glisser_de_feuille()
    {
        auto a = atelier(3);
        // Clears the undo history, so the single undo below removes exactly the element placed
        // next.
        a->repartir_de_zero();
        poser(*a, {100, 100});
        // Records the state with the element, so Ctrl+Z has a step to go back to.
        a->_valider_historique();
        EditorView *vue = a->view;
        const QPoint depart = ecran(vue, {300, 700});
        // The shortcut works while the button is held: the row is rebuilt
        // under the pressed sheet, before it passed the threshold.
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        // Undo is sent to the dialog while the left button is still down on the first sheet.
        QTest::keyClick(a.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(a->_items().isEmpty());
        QTest::mouseMove(vue->viewport(), depart + QPoint(40, 0));
        // After the rebuild, moves of the held button must not start a sheet drag, even past the
        // 4-pixel threshold.
        QVERIFY(vue->viewport()->cursor().shape() != Qt::SizeHorCursor);
        QTest::mouseMove(vue->viewport(), depart + QPoint(600, 0));
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, depart + QPoint(600, 0));
        QCOMPARE(a->papers.size(), 3);
        QVERIFY(!vue->trait_insertion());
        // Ranks stay 0, 1, 2 and no sheet is left in drag state.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(a->papers[i]->index, i);
            QVERIFY(!a->papers[i]->en_deplacement);
        }
        QTRY_VERIFY(!RenduRapide::actif);
    }

    // An addition that finishes during a sheet gesture rebuilds the row: the
    // gesture ends there, whatever sheet now lives where the pressed one was.
    void la_rangee_refaite_pendant_un_glisser_de_feuille_data()
    {
        QTest::addColumn<bool>("seuil_passe");
        QTest::newRow("avant le seuil") << false;
        QTest::newRow("après le seuil") << true;
    }

    void la_rangee_refaite_pendant_un_glisser_de_feuille()
    {
        QFETCH(bool, seuil_passe);
        auto a = atelier(3);
        ResizablePixmapItem *element = poser(*a, {100, 100});
        EditorView *vue = a->view;
        const QPoint depart = ecran(vue, {300, 700});
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        if (seuil_passe) {
            QTest::mouseMove(vue->viewport(), depart + QPoint(40, 0));
            // Passing the threshold first also checks that a drag already under way is ended.
            QVERIFY(a->papers[0]->en_deplacement);
        }
        // Loading one 60 × 40 picture adds a fourth sheet and rebuilds the row during the held
        // gesture.
        a->_document_charge({image(60, 40).toImage()}, {});
        const QList<PaperItem *> ordre = a->papers;
        QCOMPARE(ordre.size(), 4);
        QVERIFY(!vue->trait_insertion());
        QVERIFY(vue->viewport()->cursor().shape() != Qt::SizeHorCursor);
        // Targets the desk right of the new last sheet. Had the gesture survived, a drop there
        // would move a sheet to the end.
        const QPoint arrivee = ecran(vue, {a->papers[3]->scene_page_rect().right() + 20, 400});
        QTest::mouseMove(vue->viewport(), (depart + arrivee) / 2);
        QTest::mouseMove(vue->viewport(), arrivee);
        QVERIFY(vue->viewport()->cursor().shape() != Qt::SizeHorCursor);
        QVERIFY(!vue->trait_insertion());
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, arrivee);
        QCOMPARE(a->papers, ordre);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(a->papers[i]->index, i);
            QVERIFY(!a->papers[i]->en_deplacement);
        }
        // The element stays put, so the held button moved neither it nor its sheet.
        QCOMPARE(element->pos(), QPointF(100, 100));
        QTRY_VERIFY(!RenduRapide::actif);
    }

    void une_seule_feuille_se_deplace_comme_le_bureau()
    {
        auto a = atelier(1);
        EditorView *vue = a->view;
        vue->_assurer_place();
        const QPoint avant = defilement(vue);
        // With only one sheet there is nothing to reorder, so the same left drag on the paper pans
        // the view by its 30 pixels.
        glisser(vue, ecran(vue, {300, 700}), ecran(vue, {300, 700}) + QPoint(30, 0));
        QVERIFY(!a->papers[0]->en_deplacement);
        QCOMPARE(defilement(vue), avant - QPoint(30, 0));
    }

    // ---- Keyboard and element clipboard ----

    void tout_choisir_copier_coller()
    {
        auto a = atelier();
        ResizablePixmapItem *premier = poser(*a, {100, 100}, 200, 150);
        ResizablePixmapItem *second = poser(*a, {300, 600}, 200, 150);
        EditorView *vue = a->view;
        // Key events go to the focused widget, so the view needs focus for Ctrl+A, C and V to
        // reach it.
        vue->setFocus();
        QTest::keyClick(vue, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(a->scene->selectedItems().size(), 2);
        QTest::keyClick(vue, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(vue->_copied_items().size(), 2);
        // The copy keeps the element's original image, with an identical cache key and not a
        // re-rendered one.
        QCOMPARE(vue->_copied_items()[0].image.image().cacheKey(), premier->original.image().cacheKey());

        QTest::keyClick(vue, Qt::Key_V, Qt::ControlModifier);
        const QList<ResizablePixmapItem *> tous = a->_items();
        QCOMPARE(tous.size(), 4);
        // Pasting moves the selection to the new copies, which are flagged as freshly pasted and
        // keep their 200 × 150 size.
        QVERIFY(!premier->isSelected() && !second->isSelected());
        QList<QPointF> places;
        for (ResizablePixmapItem *colle : tous) {
            if (colle == premier || colle == second)
                continue;
            QVERIFY(colle->isSelected());
            QVERIFY(colle->fraichement_colle);
            QCOMPARE(colle->pixmap().size(), QSize(200, 150));
            places << colle->pos();
        }
        // Sorts by y because _items() gives no documented order for the two copies.
        std::sort(places.begin(), places.end(),
                  [](QPointF p, QPointF q) { return p.y() < q.y(); });
        // Same offsets as the place_a_cote rows: (100, 100) goes right to 312, while (300, 600)
        // fits neither right nor below and shifts by 20, 20.
        QCOMPARE(places, (QList<QPointF>{{312, 100}, {320, 620}}));

        // Pasting again lays the copies exactly over the first ones.
        QTest::keyClick(vue, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(a->_items().size(), 6);
        QCOMPARE(a->scene->selectedItems().size(), 2);
        // The second paste starts again from the copied originals, so each new copy lands where
        // one of the first copies sits.
        for (QGraphicsItem *item : a->scene->selectedItems())
            QVERIFY(places.contains(item->pos()));
    }

    void copier_sans_rien_de_choisi()
    {
        auto a = atelier();
        poser(*a, {100, 100});
        a->view->setFocus();
        QTest::keyClick(a->view, Qt::Key_C, Qt::ControlModifier);
        // Copying with nothing selected leaves the clipboard empty, and pasting then adds nothing.
        QVERIFY(a->view->_copied_items().isEmpty());
        QTest::keyClick(a->view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(a->_items().size(), 1);
    }

    void place_a_cote_data()
    {
        QTest::addColumn<QPointF>("copie");
        QTest::addColumn<bool>("sur_feuille");
        QTest::addColumn<QPointF>("colle");
        // Rows for a 200 × 150 element on a 595 × 842 sheet at the origin. (100, 100) goes right
        // to 100 + 200 + 12 = 312, and 312 + 200 = 512 fits inside 595.
        QTest::newRow("à droite") << QPointF(100, 100) << true << QPointF(312, 100);
        // From x = 300 the right side would end at 712 > 595, so the copy goes below to 100 + 150
        // + 12 = 262.
        QTest::newRow("dessous") << QPointF(300, 100) << true << QPointF(300, 262);
        // Right ends at 712 and below at 762 + 150 = 912 > 842, so neither fits and the copy
        // shifts by 20, 20.
        QTest::newRow("en biais") << QPointF(300, 600) << true << QPointF(320, 620);
        // 171 + 212 = 383 and 383 + 200 = 583, inside 595, so the right side is kept.
        QTest::newRow("tout juste à droite") << QPointF(171, 100) << true << QPointF(383, 100);
        // 530 + 162 = 692 and 692 + 150 = 842 equals the sheet's bottom, which still counts as
        // fitting.
        QTest::newRow("tout juste dessous") << QPointF(300, 530) << true << QPointF(300, 692);
        // Without a sheet nothing bounds the result, so the copy goes right: 900 + 212 = 1112.
        QTest::newRow("sur le bureau") << QPointF(900, 900) << false << QPointF(1112, 900);
    }

    void place_a_cote()
    {
        QFETCH(QPointF, copie);
        QFETCH(bool, sur_feuille);
        QFETCH(QPointF, colle);
        // nullopt stands for an element lying on the desk, matching the sur_feuille column.
        const std::optional<QRectF> feuille =
            sur_feuille ? std::optional<QRectF>(QRectF(0, 0, 595, 842)) : std::nullopt;
        // Checks the static placement rule on its own before the same case goes through the
        // workshop.
        QCOMPARE(EditorView::_place_a_cote(copie, {200, 150}, feuille), colle);

        // The same through a real paste on page 1.
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, copie, 200, 150);
        a->view->_do_copy({element});
        const QList<ResizablePixmapItem *> colles = a->view->_do_paste();
        QCOMPARE(colles.size(), 1);
        QCOMPARE(colles[0]->pos(), colle);
    }

    void supprimer_des_elements()
    {
        auto a = atelier();
        ResizablePixmapItem *premier = poser(*a, {100, 100});
        poser(*a, {300, 300});
        const int avant = int(a->scene->items().size());
        // HandleItem keeps a live count, so deleted handles can be counted even though they are
        // gone from the scene.
        const int poignees = HandleItem::en_vie;
        a->view->_do_delete({premier});
        QCOMPARE(a->_items().size(), 1);
        // Nine scene items go: the element and its eight handles.
        QCOMPARE(int(a->scene->items().size()), avant - 9);
        // The eight handles go with their element.
        QCOMPARE(HandleItem::en_vie, poignees - 8);
    }

    // ---- Context menus ----

    void menu_d_un_element()
    {
        auto a = atelier();
        ResizablePixmapItem *seul = poser(*a, {100, 100});
        // Marked as freshly pasted, so the right-click can be shown to clear that flag.
        seul->marquer_colle(true);
        const std::unique_ptr<QMenu> menu = a->view->menu_pour(ecran(a->view, centre(seul)));
        QVERIFY(menu);
        // The clipboard is empty, so the paste entry is greyed. Separators divide copy and paste,
        // delete, info and the spreading entry.
        QCOMPARE(textes(*menu), (QStringList{"📋 Copier cet élément", "📌 Coller cet élément [grisé]",
                                              "—", "🗑️ Supprimer cet élément", "—", "ℹ️ Infos", "—",
                                              "▦ Répartir"}));
        // Right-clicking an element makes it the selection and ends its freshly pasted state.
        QVERIFY(seul->isSelected());
        QVERIFY(!seul->fraichement_colle);
    }

    void menu_de_plusieurs_elements()
    {
        auto a = atelier();
        QList<ResizablePixmapItem *> elements;
        for (int i = 0; i < 3; ++i)
            elements << poser(*a, {50.0 + 150 * i, 100});
        ResizablePixmapItem *autre = poser(*a, {100, 500});
        for (ResizablePixmapItem *e : elements)
            e->setSelected(true);
        EditorView *vue = a->view;
        std::unique_ptr<QMenu> menu = vue->menu_pour(ecran(vue, centre(elements[1])));
        // The element under the cursor belongs to a three-element selection, so copy and delete
        // target all three. The greyed paste keeps the singular label while nothing is copied.
        QCOMPARE(textes(*menu), (QStringList{"📋 Copier ces 3 éléments", "📌 Coller cet élément [grisé]",
                                              "—", "🗑️ Supprimer ces 3 éléments", "—", "ℹ️ Infos", "—",
                                              "▦ Répartir"}));
        // Entry 0 copies the three targets.
        menu->actions()[0]->trigger();
        QCOMPARE(vue->_copied_items().size(), 3);

        // An element outside the selection becomes the only target.
        menu = vue->menu_pour(ecran(vue, centre(autre)));
        QCOMPARE(textes(*menu), (QStringList{"📋 Copier cet élément", "📌 Coller ces 3 éléments",
                                              "—", "🗑️ Supprimer cet élément", "—", "ℹ️ Infos", "—",
                                              "▦ Répartir"}));
        QCOMPARE(a->scene->selectedItems(), (QList<QGraphicsItem *>{autre}));
        // Entry 3 is the delete: index 2 is the separator. Removing autre leaves the three others.
        menu->actions()[3]->trigger();
        QCOMPARE(a->_items().size(), 3);
    }

    void menu_d_une_feuille()
    {
        auto a = atelier(1);
        EditorView *vue = a->view;
        std::unique_ptr<QMenu> menu = vue->menu_pour(ecran(vue, {300, 700}));
        QVERIFY(menu);
        // With one sheet, deleting the page is greyed, and nothing has been copied yet, so paste
        // page is greyed too.
        QCOMPARE(textes(*menu), (QStringList{"⧉ Copier la page 1", "📄 Coller la page… [grisé]", "—",
                                              "🗑️ Supprimer la page 1 [grisé]", "—", "▦ Répartir"}));
        // Away from every sheet: the spreading entries.
        QCOMPARE(textes(*vue->menu_pour(ecran(vue, {-28, 400}))),
                 (QStringList{"Une image par feuille", "2 par feuille", "4 par feuille", "6 par feuille",
                              "9 par feuille"}));

        a->ajouter_feuilles(1);
        vue->_do_copy({poser(*a, {100, 100})});
        // With an element copied, the sheet menu opens with "Coller cet élément" and a separator,
        // so copy page moves to index 2.
        menu = vue->menu_pour(ecran(vue, {a->papers[1]->scene_page_rect().center()}));
        // The existing comment names the effect: after this trigger page 2 is on the clipboard.
        menu->actions()[2]->trigger(); // copy page 2
        menu = vue->menu_pour(ecran(vue, {a->papers[1]->scene_page_rect().center()}));
        // With two sheets deletion is allowed, and a copied page enables paste page.
        QCOMPARE(textes(*menu), (QStringList{"📌 Coller cet élément", "—", "⧉ Copier la page 2",
                                              "📄 Coller la page…", "—", "🗑️ Supprimer la page 2", "—",
                                              "▦ Répartir"}));
    }

    void menu_sans_hote()
    {
        QGraphicsScene scene;
        auto *feuille = new PaperItem(595, 842);
        scene.addItem(feuille);
        // A bare view on a plain scene, with no workshop dialog around it, has nothing to build a
        // menu for.
        EditorView vue(&scene);
        vue.resize(400, 400);
        vue.fitInView(feuille->rect());
        // menu_pour returns an empty pointer even over the sheet.
        QVERIFY(!vue.menu_pour(vue.mapFromScene(300, 400)));
    }

    void clic_droit_ouvre_le_menu()
    {
        auto a = atelier();
        ResizablePixmapItem *element = poser(*a, {100, 100});
        EditorView *vue = a->view;
        QStringList vus;
        // The context menu runs its own event loop and sendEvent below does not return until it
        // closes. A zero-delay timer therefore runs this lambda inside that loop to read and drive
        // the popup.
        QTimer::singleShot(0, this, [&vus] {
            // Waits until the popup is really active before reading it.
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            vus = textes(*menu);
            // Triggers entry 3, the delete, then closes the menu so sendEvent can return.
            menu->actions()[3]->trigger();
            menu->close();
        });
        const QPoint ici = ecran(vue, centre(element));
        QContextMenuEvent clic(QContextMenuEvent::Mouse, ici, vue->viewport()->mapToGlobal(ici));
        QApplication::sendEvent(vue->viewport(), &clic);
        // vus.value(3) yields an empty string if the lambda never ran or saw fewer entries, so the
        // comparison fails instead of crashing.
        QCOMPARE(vus.value(3), QString("🗑️ Supprimer cet élément"));
        QVERIFY(a->_items().isEmpty());
    }

    // ---- Desk background ----

    void fond_integre()
    {
        const QPixmap &cuir = background01::image_fond();
        QCOMPARE(cuir.size(), QSize(2649, 1926));
        // A second call returns the same pixmap, with an equal cache key, so the built-in image is
        // decoded and held once.
        QCOMPARE(background01::image_fond().cacheKey(), cuir.cacheKey());
        QCOMPARE(background01::NOM, QString("Arrière-plan intégré"));
        QFile donnees(":/assets/background01.jpg");
        QVERIFY(donnees.open(QIODevice::ReadOnly));
        QSize taille;
        // Reads the raw resource bytes, not the decoded pixmap, because the baseline 4:4:4 check
        // applies to the stored JPEG encoding.
        QVERIFY(jpeg_base_444(donnees.readAll(), taille));
        QCOMPARE(taille, QSize(2649, 1926));
        // Dark brown: red over green over blue, and dark.
        const QImage i = cuir.toImage().scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QColor moyenne = i.pixelColor(0, 0);
        QVERIFY(moyenne.red() > moyenne.green() && moyenne.green() > moyenne.blue());
        QVERIFY(moyenne.lightness() < 90);
    }

    void source_du_fond_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("attendu");
        QTest::addColumn<bool>("fixe");
        // Columns: configured source, image file name (empty for none), expected result, and
        // whether the desk stays fixed to the view. "integre" expects the built-in image and an
        // empty result expects no image at all.
        QTest::newRow("intégré") << "integre" << "" << "integre" << true;
        QTest::newRow("couleur") << "couleur" << "" << "" << false;
        // A gradient uses no image, yet unlike a plain colour it stays fixed to the view.
        QTest::newRow("dégradé") << "degrade" << "" << "" << true;
        QTest::newRow("fichier") << "fichier" << "fond.png" << "fond.png" << true;
        // A missing or empty path falls back to the built-in image instead of no image.
        QTest::newRow("fichier disparu") << "fichier" << "absent.png" << "integre" << true;
        QTest::newRow("fichier sans chemin") << "fichier" << "" << "integre" << true;
        // An unknown source with an image path uses the image; with neither, the built-in image is
        // used.
        QTest::newRow("inconnu avec image") << "bizarre" << "fond.png" << "fond.png" << true;
        QTest::newRow("inconnu sans image") << "" << "" << "integre" << true;
    }

    void source_du_fond()
    {
        QFETCH(QString, genre);
        QFETCH(QString, image);
        QFETCH(QString, attendu);
        QFETCH(bool, fixe);
        const QString fond = dossier_.filePath("fond.png");
        // Writes an 8 × 8 red picture so that the "fond.png" rows point at a file that exists.
        outils::image(8, 8, Qt::red).save(fond);
        // Maps a name to a path in the temporary directory, leaving an empty name empty so no path
        // is configured.
        auto chemin = [this](const QString &nom) {
            return nom.isEmpty() ? QString() : dossier_.filePath(nom);
        };
        config::ecrire("scene_bg_source", genre.toStdString());
        // Surrounding spaces are added on purpose: the expected path has none, so the reader must
        // trim them.
        config::ecrire("scene_bg_image", ("  " + chemin(image) + " ").toStdString());
        const std::optional<QString> source = FondBureau::source_image();
        if (attendu.isEmpty())
            QVERIFY(!source);
        else if (attendu == "integre")
            QCOMPARE(source, FondBureau::INTEGRE);
        else
            QCOMPARE(source, chemin(attendu));
        QCOMPARE(FondBureau::fixe_a_la_vue(), fixe);
        // Clears the image key, which init does not reset, so later slots start without an image
        // path.
        config::ecrire("scene_bg_image", "");
    }

    // A frame of the view works the pile out once; once painted, nothing of it
    // stays for a later painting of the same scene.
    void l_image_se_ferme_apres_la_peinture()
    {
        // Two 300 × 200 pictures; in this layout the lower one ends up covered by the upper one.
        PrintEditorDialog a(QList<QPixmap>{image(300, 200), image(300, 200)});
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        EditorView *vue = a.view;
        // One full paint. Once it ends, frame state must be gone, so the coverage query below sees
        // nothing.
        vue->viewport()->grab();
        const ResizablePixmapItem *dessous = a._items().last();
        QVERIFY(!pile_elements::couvert_au_dessus(dessous, vue->viewportTransform(), vue->viewport()->rect()));
        // Starting a frame works the pile out for this transform and viewport, after which the
        // lowest element is reported covered.
        pile_elements::debut_image(vue->scene(), vue->viewportTransform(), vue->viewport()->rect());
        QVERIFY(pile_elements::couvert_au_dessus(dessous, vue->viewportTransform(), vue->viewport()->rect()));
        // Ends the frame by hand, since no paint did it, so no frame state leaks into later slots.
        pile_elements::fin_image();
    }

    // The desk is not drawn under the sheets, where they hide it: the view
    // shows the very pixels of a desk drawn whole, sheet edges included.
    // The desk under the sheets and the paper under the elements are not
    // drawn: the frame is the very one drawn whole.
    void le_bureau_sous_les_feuilles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("papier");
        QTest::addColumn<int>("pourcent");
        QTest::addColumn<QPointF>("centre");
        // Columns: desk source, paper colour, zoom percent and scene point to centre on. 0 keeps
        // the fitted view and ignores the centre.
        QTest::newRow("cuir, ajusté") << "integre" << "#e8e8e8" << 0 << QPointF();
        QTest::newRow("cuir, 87 %, un coin") << "integre" << "#e8e8e8" << 87 << QPointF(590.3, 830.6);
        QTest::newRow("cuir, 237 %, les images") << "integre" << "#e8e8e8" << 237 << QPointF(150.7, 180.2);
        QTest::newRow("dégradé, 400 %") << "degrade" << "#e8e8e8" << 400 << QPointF(300, 400);
        // #80e8e8e8 gives the paper half alpha, so the desk shows through the sheets and the
        // compared pixels include it.
        QTest::newRow("papier transparent") << "integre" << "#80e8e8e8" << 161 << QPointF(10.5, 20.5);
    }

    void le_bureau_sous_les_feuilles()
    {
        QFETCH(QString, source);
        QFETCH(QString, papier);
        QFETCH(int, pourcent);
        QFETCH(QPointF, centre);
        config::ecrire("scene_bg_source", source.toStdString());
        config::ecrire("paper_bg", papier.toStdString());
        // Topmost last.
        QList<QPixmap> images;
        // Six solid colours make each element easy to tell apart in the pixel comparisons.
        for (const QColor couleur : {Qt::darkCyan, Qt::darkMagenta, Qt::darkRed, Qt::darkGreen,
                                     Qt::darkBlue, Qt::darkYellow})
            images << outils::image(333, 250, couleur);
        auto a = std::make_unique<PrintEditorDialog>(images);
        a->ajouter_feuilles(1);
        a->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.get()));
        const QList<ResizablePixmapItem *> elements = a->_items(); // topmost first
        // The topmost element is pushed over the sheet's edge, so the compared pixels cover an
        // element lying across paper and desk.
        elements.first()->moveBy(400, 20); // over the sheet's edge
        // The two lowest, made small, go under the top one of the cascade: one
        // wholly, handles included; the other's picture only, its lower right
        // handles showing.
        const ResizablePixmapItem *dessus = elements[1];
        const QRectF sur_scene = dessus->mapRectToScene(dessus->rect);
        for (ResizablePixmapItem *petit : {elements[4], elements[5]})
            petit->poser_taille_exacte(60, 45);
        // Centres the first small element inside the rectangle of elements[1], which the check
        // below confirms.
        elements[4]->setPos(sur_scene.center() - elements[4]->rect.center());
        // Puts the second small element 61 × 46 in from the bottom-right corner of that rectangle,
        // so part of it reaches past.
        elements[5]->setPos(sur_scene.bottomRight() - QPointF(61, 46));
        QVERIFY(sur_scene.contains(elements[4]->sceneBoundingRect()));
        // Two more right under it, at its very place; the lower one selected,
        // its outline showing around.
        elements[2]->setPos(dessus->pos());
        elements[3]->setPos(dessus->pos());
        elements[3]->setSelected(true);
        // Fitting and refreshing the background after the moves, so the first grab paints the
        // final layout.
        a->_fit_view();
        EditorView *vue = a->view;
        vue->rafraichir_fond();
        if (pourcent > 0) {
            a->_apply_zoom(pourcent);
            vue->centerOn(centre);
        }
        // Zoom changes may have turned fast rendering on; switching it off makes all three paints
        // full quality and comparable.
        RenduRapide::actif = false;
        const QImage image = vue->viewport()->grab().toImage();
        // Without a host dialog, the view has no sheets to leave out and paints the whole desk.
        // The host is restored for the next render.
        vue->hote = nullptr; // without sheets to look at, the whole desk is drawn
        const QImage entiere = vue->viewport()->grab().toImage();
        vue->hote = a.get();
        // With a clip set beforehand, the sheets and elements are drawn whole.
        QImage sans_rien_d_omis(vue->viewport()->size(), QImage::Format_RGB32);
        {
            QPainter peintre(&sans_rien_d_omis);
            // An explicit clip set before render makes the view draw the sheets and elements
            // whole, giving the reference where nothing is left out.
            peintre.setClipRect(sans_rien_d_omis.rect());
            vue->render(&peintre, sans_rien_d_omis.rect(), vue->viewport()->rect());
        }
        // Reset before the comparisons: a failing QCOMPARE returns at once and would otherwise
        // leave the transparent paper for later slots.
        config::ecrire("paper_bg", "#e8e8e8");
        QCOMPARE(image, entiere);
        // The grab's format may differ from RGB32, so it is converted before being compared with
        // the rendered reference.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), sans_rien_d_omis);
    }

    // Zooming in brings the scroll bars, which narrow the viewport: the desk
    // picture is not composed again for that.
    void le_zoom_ne_recompose_pas_le_fond()
    {
        config::ecrire("scene_bg_source", "integre");
        auto a = atelier();
        EditorView *vue = a->view;
        vue->rafraichir_fond();
        vue->viewport()->grab();
        // Counts how many times the desk picture has been composed so far. At least one is needed
        // for the later equality to mean anything.
        const int avant = vue->fond().compositions();
        QVERIFY(avant >= 1);
        const QSize taille = vue->viewport()->size();
        a->_apply_zoom(300);
        // Waits for the scroll bars to appear and narrow the viewport, which happens through the
        // event loop after the zoom.
        QTRY_VERIFY(vue->viewport()->size() != taille);
        vue->viewport()->grab();
        // The new viewport size did not trigger a fresh composition.
        QCOMPARE(vue->fond().compositions(), avant);
    }

    void composer_le_fond()
    {
        // Left half red, right half blue, 200 × 100.
        QImage motif(200, 100, QImage::Format_RGB32);
        motif.fill(Qt::red);
        QPainter(&motif).fillRect(100, 0, 100, 100, Qt::blue);
        const QPixmap image = QPixmap::fromImage(motif);
        const QColor sol(Qt::black);

        // Fill: 100 × 100 covered by 200 × 100, centred: cut 50 each side.
        QImage rempli = FondBureau::composer(image, "Remplir", {100, 100}, sol).toImage();
        QCOMPARE(rempli.pixelColor(10, 50), QColor(Qt::red));
        QCOMPARE(rempli.pixelColor(90, 50), QColor(Qt::blue));
        // An unknown mode name composes exactly like Remplir.
        QCOMPARE(FondBureau::composer(image, "n'importe", {100, 100}, sol).toImage(), rempli);

        // Stretching to 100 × 300 squeezes each half to 50 pixels wide: x = 20 is red and x = 80
        // is blue at any height.
        const QImage etire = FondBureau::composer(image, "Étirer", {100, 300}, sol).toImage();
        QCOMPARE(etire.size(), QSize(100, 300));
        QCOMPARE(etire.pixelColor(20, 290), QColor(Qt::red));
        QCOMPARE(etire.pixelColor(80, 10), QColor(Qt::blue));

        // The expected pixels fit 200 × 100 tiles laid from (0, 0). x = 210 falls 10 into the
        // second tile (red), x = 440 falls 40 into the third (red), and x = 350 falls 150 into the
        // second (blue).
        const QImage mosaique = FondBureau::composer(image, "Mosaïque", {450, 150}, sol).toImage();
        QCOMPARE(mosaique.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(mosaique.pixelColor(210, 110), QColor(Qt::red));
        QCOMPARE(mosaique.pixelColor(440, 140), QColor(Qt::red));
        QCOMPARE(mosaique.pixelColor(350, 140), QColor(Qt::blue));
    }

    void le_fond_se_compose_une_fois()
    {
        config::ecrire("scene_bg_source", "fichier");
        const QString chemin = dossier_.filePath("bleu.png");
        outils::image(50, 40, Qt::blue).save(chemin);
        config::ecrire("scene_bg_image", chemin.toStdString());
        FondBureau fond;
        QImage toile(120, 80, QImage::Format_RGB32);
        {
            QPainter peintre(&toile);
            // Painting twice at the same size must reuse both the decoded file and the composed
            // picture.
            fond.peindre(&peintre, toile.size());
            fond.peindre(&peintre, toile.size());
        }
        QCOMPARE(fond.decodages(), 1);
        QCOMPARE(fond.compositions(), 1);
        // The 50 × 40 blue picture fills the 120 × 80 canvas, so its centre is blue.
        QCOMPARE(toile.pixelColor(60, 40), QColor(Qt::blue));
        {
            QPainter peintre(&toile);
            fond.peindre(&peintre, {100, 80});
            // A new size, and then a new mode at that size, each compose again. The file is still
            // decoded only once.
            config::ecrire("scene_bg_mode", "Mosaïque");
            fond.peindre(&peintre, {100, 80});
        }
        QCOMPARE(fond.decodages(), 1);
        QCOMPARE(fond.compositions(), 3);

        // The file gone: the built-in leather at the next paint.
        QFile::remove(chemin);
        {
            QPainter peintre(&toile);
            // The file is gone, so the next paint decodes again and falls back to the built-in
            // leather.
            fond.peindre(&peintre, toile.size());
        }
        QCOMPARE(fond.decodages(), 2);
        const QColor cuir = toile.pixelColor(60, 40);
        QVERIFY(cuir.red() > cuir.blue());
        // Clears mode and image, which init does not reset, so later slots start without them.
        config::ecrire("scene_bg_mode", "");
        config::ecrire("scene_bg_image", "");
    }

    void fond_colore_et_degrade_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("sens");
        QTest::addColumn<QColor>("haut_gauche");
        QTest::addColumn<QColor>("bas_gauche");
        QTest::addColumn<QColor>("haut_droite");
        // Expected colours at three corners. A plain colour is uniform, a vertical gradient
        // changes top to bottom, and a horizontal one changes left to right.
        QTest::newRow("couleur") << "couleur" << "" << QColor("#336699") << QColor("#336699")
                                 << QColor("#336699");
        QTest::newRow("vertical") << "degrade" << "Vertical" << QColor("#ff0000") << QColor("#0000ff")
                                  << QColor("#ff0000");
        QTest::newRow("horizontal") << "degrade" << "horizontal" << QColor("#ff0000")
                                    << QColor("#ff0000") << QColor("#0000ff");
    }

    void fond_colore_et_degrade()
    {
        QFETCH(QString, genre);
        QFETCH(QString, sens);
        QFETCH(QColor, haut_gauche);
        QFETCH(QColor, bas_gauche);
        QFETCH(QColor, haut_droite);
        config::ecrire("scene_bg_source", genre.toStdString());
        config::ecrire("scene_bg", "#336699");
        config::ecrire("scene_bg_deg1", "#ff0000");
        config::ecrire("scene_bg_deg2", "#0000ff");
        config::ecrire("scene_bg_sens", sens.toStdString());
        FondBureau fond;
        QImage toile(1000, 1000, QImage::Format_RGB32);
        {
            QPainter peintre(&toile);
            fond.peindre(&peintre, toile.size());
        }
        // Compares red and blue only, within 3 levels, which separates the expected colours while
        // allowing gradient rounding.
        auto proche = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 4 && std::abs(a.blue() - b.blue()) < 4;
        };
        QVERIFY(proche(toile.pixelColor(0, 0), haut_gauche));
        QVERIFY(proche(toile.pixelColor(0, 999), bas_gauche));
        QVERIFY(proche(toile.pixelColor(999, 0), haut_droite));
        // Clears every key this slot wrote, since init resets only the source.
        for (const char *cle : {"scene_bg", "scene_bg_deg1", "scene_bg_deg2", "scene_bg_sens"})
            config::ecrire(cle, "");
    }

    void mode_de_mise_a_jour()
    {
        auto a = atelier();
        // With the plain colour source set by init, the view uses smart updates.
        QCOMPARE(a->view->viewportUpdateMode(), QGraphicsView::SmartViewportUpdate);
        config::ecrire("scene_bg_source", "integre");
        a->view->rafraichir_fond();
        // An image desk switches the view to full viewport updates.
        QCOMPARE(a->view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
        // The leather shows on screen.
        const QImage vue = a->view->viewport()->grab().toImage();
        const QColor coin = vue.pixelColor(3, 3);
        QVERIFY(coin.red() > coin.blue());
        // The leather is painted by the view and not through the scene's background brush, which
        // stays empty.
        QCOMPARE(a->scene->backgroundBrush().style(), Qt::NoBrush);
    }
};

// QTEST_MAIN creates the application and runs every slot of TstEditorView. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstEditorView)
#include "tst_editor_view.moc"
