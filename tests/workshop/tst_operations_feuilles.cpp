/*
 * Exercises the workshop's page operations. One part tests the pure geometry helpers in feuilles:
 * they place an insertion mark, turn a drop position into a rank, and follow sheet indices through
 * a move. The other part tests the dialog's moving, copying, pasting and deleting of whole sheets.
 * Geometry cases use three A4 sheets 651 points apart; the others build a fresh workshop through
 * rangee, answer any modal question through quand_modal, and find each image's page from the sheet
 * under its centre. Undo is checked by committing the history, undoing, and comparing sheet
 * counts, items or the workshop's signature.
 */
#include "outils_atelier.h"

#include "app/config.h"
#include "workshop/graphics_items.h"
#include "workshop/operations_feuilles.h"

#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace outils;

namespace {

/// Three A4 portrait sheets side by side, as the workshop lays them.
const QList<QRectF> TROIS{{0, 0, 595, 842}, {651, 0, 595, 842}, {1302, 0, 595, 842}};

/// The page each element lies on ("desk" for none), in the order given.
QStringList pages(const PrintEditorDialog &atelier, const QList<ResizablePixmapItem *> &elements)
{
    QStringList liste;
    for (const ResizablePixmapItem *element : elements) {
        // An element belongs to the sheet under its centre, and pages are numbered from 1.
        const auto page = feuilles::proprietaire(centre(element), rects(atelier));
        liste << (page ? QString::number(*page + 1) : QStringLiteral("bureau"));
    }
    return liste;
}

} // namespace

class TstOperationsFeuilles : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    /// Three sheets, one image on each (red, green, blue), one on the desk between 1 and 2.
    struct Rangee {
        // Held through a pointer so that a Rangee holding a dialog, which cannot be copied, can
        // still be returned from rangee.
        std::unique_ptr<PrintEditorDialog> atelier;
        QList<ResizablePixmapItem *> images;
        ResizablePixmapItem *bureau = nullptr;
    };

    static Rangee rangee()
    {
        // Starts with a single empty sheet; two more make three.
        Rangee r{std::make_unique<PrintEditorDialog>(QList<QPixmap>{}), {}, nullptr};
        PrintEditorDialog &a = *r.atelier;
        a.ajouter_feuilles(2);
        const QColor couleurs[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i)
            r.images << poser(a, a.papers[i]->scene_page_rect().topLeft() + QPointF(40 + 10 * i, 60),
                              120, 90, couleurs[i]);
        // At x = 603 and 40 wide, its centre is at 623, inside the 56-point gap between sheets 1
        // and 2 (595 to 651), so it belongs to no sheet.
        r.bureau = poser(a, {603, 300}, 40, 40);
        // Called once everything is placed; the undo counts checked later include only the steps
        // taken after it.
        a.repartir_de_zero();
        return r;
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("scene_bg_source", "couleur");
    }

    // Clears the quick-render flag so that no earlier test leaves it on.
    void init() { RenduRapide::actif = false; }

    // ---- Geometry ----

    void index_insertion_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("rang");
        // A point before a sheet's middle inserts before that sheet. Sheet 1's middle is 297.5, so
        // 297.5 gives 0 and 298 gives 1; sheet 2's middle is 651 + 297.5 = 948.5, between 948 and
        // 949.
        QTest::newRow("loin à gauche") << -500.0 << 0;
        QTest::newRow("bord gauche de la 1") << 1.0 << 0;
        QTest::newRow("milieu de la 1") << 297.5 << 0;
        QTest::newRow("après le milieu de la 1") << 298.0 << 1;
        QTest::newRow("dans l'écart") << 620.0 << 1;
        QTest::newRow("avant le milieu de la 2") << 948.0 << 1;
        QTest::newRow("après le milieu de la 2") << 949.0 << 2;
        QTest::newRow("après le milieu de la 3") << 1600.0 << 3;
        QTest::newRow("loin à droite") << 9000.0 << 3;
    }

    void index_insertion()
    {
        QFETCH(double, x);
        QFETCH(int, rang);
        QCOMPARE(feuilles::index_insertion(x, TROIS), rang);
    }

    void trait_insertion_data()
    {
        QTest::addColumn<int>("rang");
        QTest::addColumn<double>("x");
        // The mark runs down the middle of a gap, 28 points from each sheet: 595 + 28 = 623.
        // Before the first sheet it sits at −28, after the last at 1897 + 28 = 1925, and ranks
        // past either end are clamped. It spans from 24 above the sheets to 12 below their 842.
        QTest::newRow("avant tout") << 0 << -28.0;
        QTest::newRow("négatif") << -3 << -28.0;
        QTest::newRow("entre 1 et 2") << 1 << 623.0;
        QTest::newRow("entre 2 et 3") << 2 << 1274.0;
        QTest::newRow("à la fin") << 3 << 1925.0;
        QTest::newRow("au-delà") << 7 << 1925.0;
    }

    void trait_insertion()
    {
        QFETCH(int, rang);
        QFETCH(double, x);
        QCOMPARE(feuilles::trait_insertion(rang, TROIS), QLineF(x, -24, x, 854));
    }

    void trait_de_feuilles_inegales()
    {
        const QList<QRectF> inegales{{0, 0, 595, 842}, {651, 0, 842, 595}};
        // With sheets of unequal heights the mark still ends 12 below 842, the taller one; with no
        // sheets there is no mark.
        QCOMPARE(feuilles::trait_insertion(1, inegales), QLineF(623, -24, 623, 854));
        QVERIFY(!feuilles::trait_insertion(0, {}));
    }

    void destination_data()
    {
        QTest::addColumn<int>("de");
        QTest::addColumn<int>("vers");
        QTest::addColumn<int>("attendu"); // -1: nothing moves
        // vers is an insertion rank counted before the sheet is lifted out, so sheet 0 to rank 3
        // lands at index 2 and to rank 2 at index 1, while ranks 0 and 1 leave it in place. Ranks
        // out of range are clamped: 99 gives 2 and −5 gives 0. An unknown source gives no move.
        QTest::newRow("1 après la 3") << 0 << 3 << 2;
        QTest::newRow("1 avant la 3") << 0 << 2 << 1;
        QTest::newRow("1 à sa place, à droite") << 0 << 1 << -1;
        QTest::newRow("1 à sa place") << 0 << 0 << -1;
        QTest::newRow("3 en tête") << 2 << 0 << 0;
        QTest::newRow("rang trop grand") << 0 << 99 << 2;
        QTest::newRow("rang négatif") << 2 << -5 << 0;
        QTest::newRow("feuille inconnue") << 3 << 0 << -1;
        QTest::newRow("feuille négative") << -1 << 0 << -1;
    }

    void destination()
    {
        QFETCH(int, de);
        QFETCH(int, vers);
        QFETCH(int, attendu);
        // value_or(-1) turns an empty result into the table's −1.
        QCOMPARE(feuilles::destination(de, vers, 3).value_or(-1), attendu);
    }

    void apres_deplacement()
    {
        // Page 1 to the end of four: 0→3, the others down one.
        QCOMPARE((QList<int>{feuilles::apres_deplacement(0, 0, 3), feuilles::apres_deplacement(1, 0, 3),
                             feuilles::apres_deplacement(2, 0, 3), feuilles::apres_deplacement(3, 0, 3)}),
                 (QList<int>{3, 0, 1, 2}));
        // Page 4 to the front.
        QCOMPARE((QList<int>{feuilles::apres_deplacement(0, 3, 0), feuilles::apres_deplacement(1, 3, 0),
                             feuilles::apres_deplacement(2, 3, 0), feuilles::apres_deplacement(3, 3, 0)}),
                 (QList<int>{1, 2, 3, 0}));
        // Page 2 to 3: page 1 and 4 stay.
        QCOMPARE(feuilles::apres_deplacement(0, 1, 2), 0);
        QCOMPARE(feuilles::apres_deplacement(3, 1, 2), 3);
    }

    void proprietaire()
    {
        QCOMPARE(feuilles::proprietaire({595, 842}, TROIS), 0); // edges included
        QCOMPARE(feuilles::proprietaire({651, 0}, TROIS), 1);
        // (620, 400) lies in the gap, and y = −1 is above every sheet.
        QVERIFY(!feuilles::proprietaire({620, 400}, TROIS));
        QVERIFY(!feuilles::proprietaire({300, -1}, TROIS));
    }

    // ---- Moving ----

    void deplacer_avec_les_images()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        const QList<PaperItem *> avant = a.papers;
        const QList<QPointF> places{r.images[0]->pos(), r.images[1]->pos(), r.images[2]->pos()};
        // 1600 lies past sheet 3's middle, giving rank 3, so sheet 1 goes to the end.
        a.deplacer_feuille(0, a.feuille_index_insertion(1600));
        QCOMPARE(a.papers, (QList<PaperItem *>{avant[1], avant[2], avant[0]}));
        QCOMPARE(pages(a, r.images), (QStringList{"3", "1", "2"}));
        // Images follow their sheet: the first moves two strides of 651 to the right, the second
        // one stride to the left, and the desk image stays.
        QCOMPARE(r.images[0]->pos(), places[0] + QPointF(2 * 651, 0));
        QCOMPARE(r.images[1]->pos(), places[1] - QPointF(651, 0));
        QCOMPARE(r.bureau->pos(), QPointF(603, 300));
        // Labels are renumbered by position after the move.
        QCOMPARE(a.papers[2]->etiquette()->text(), QString("Page 3"));

        // One undo point, and "Annuler" puts everything back.
        a._valider_historique();
        QCOMPARE(a.historique()->taille_passe(), 1);
        a.annuler();
        // After undo, places are checked through the items the workshop now holds, not through the
        // earlier pointers.
        const QList<ResizablePixmapItem *> rendus = a._items();
        QCOMPARE(rendus.size(), 4);
        QList<QPointF> positions;
        for (ResizablePixmapItem *e : rendus)
            positions << e->pos();
        for (const QPointF &p : places)
            QVERIFY(positions.contains(p));
    }

    void une_image_a_cheval_suit_son_centre()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        // 200 wide from x = 500: its centre (600) lies on the desk; from 420, on page 1.
        ResizablePixmapItem *bureau = poser(a, {500, 500}, 200, 50);
        ResizablePixmapItem *page1 = poser(a, {420, 600}, 200, 50);
        // Rank 3 is the end, so only the image centred on sheet 1 moves, by 2 × 651.
        a.deplacer_feuille(0, 3);
        QCOMPARE(bureau->pos(), QPointF(500, 500));
        QCOMPARE(page1->pos(), QPointF(420 + 2 * 651, 600));
    }

    void deplacer_sans_effet()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        const QList<PaperItem *> avant = a.papers;
        const QByteArray signature = a.signature_actuelle();
        a.deplacer_feuille(0, a.feuille_index_insertion(900)); // left of the centre of page 2
        a.deplacer_feuille(5, 0);
        // For sheet 0, rank 1 is its own place, and index 5 does not exist among three sheets;
        // neither call changes the sheets or the signature.
        QCOMPARE(a.papers, avant);
        QCOMPARE(a.signature_actuelle(), signature);
    }

    // ---- Copying and pasting ----

    void coller_avant_la_page_2()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        // A second image on sheet 1, 60 × 40 at (300, 500) from its corner, checks that a copy
        // carries every image of the sheet.
        ResizablePixmapItem *deux = poser(a, a.papers[0]->scene_page_rect().topLeft() + QPointF(300, 500), 60, 40);
        a.copier_feuille(0);
        QVERIFY(a.feuille_dans_presse_papiers());
        a._valider_historique();
        QCOMPARE(a.historique()->taille_passe(), 1); // the extra image, not the copy
        // Kept to show that undoing the paste returns exactly to this state, so the copy itself
        // changes nothing.
        const QByteArray apres_copie = a.signature_actuelle();

        QStringList offerts;
        QString preselection;
        // The hook records the choices offered and the preselected one, checks the box's wording,
        // then picks the rank before page 2.
        quand_modal<QInputDialog>(this, [&](QInputDialog *boite) {
            offerts = boite->comboBoxItems();
            preselection = boite->textValue();
            QCOMPARE(boite->windowTitle(), QString("Coller la page"));
            QCOMPARE(boite->labelText(), QString("Où insérer la page copiée ?"));
            QVERIFY(!boite->isComboBoxEditable());
            boite->setTextValue("Avant la page 2");
            boite->accept();
        });
        a.coller_feuille();
        QCOMPARE(offerts, (QStringList{"Avant la page 1", "Avant la page 2", "Avant la page 3", "À la fin"}));
        QCOMPARE(preselection, QString("À la fin"));

        QCOMPARE(a.papers.size(), 4);
        QCOMPARE(a.label_feuilles()->text(), QString("4 pages à imprimer  ·  A4"));
        // The originals on sheets 2 and 3 shift right to pages 3 and 4, and the desk image stays
        // put.
        QCOMPARE(pages(a, r.images), (QStringList{"1", "3", "4"}));
        QCOMPARE(r.bureau->pos(), QPointF(603, 300));
        // The copies lie on page 2 at the originals' offsets, at their display size.
        const QPointF coin = a.papers[1]->scene_page_rect().topLeft();
        QList<ResizablePixmapItem *> copies;
        for (ResizablePixmapItem *e : a._items())
            if (feuilles::proprietaire(centre(e), rects(a)) == 1)
                copies << e;
        QCOMPARE(copies.size(), 2);
        // Equal cache keys show that each copy holds the same image data as its original.
        QCOMPARE(copies[0]->original.image().cacheKey(), deux->original.image().cacheKey());
        QCOMPARE(copies[0]->pos(), coin + QPointF(300, 500));
        // The copy's pixmap has the original's display size, 60 × 40.
        QCOMPARE(copies[0]->pixmap().size(), QSize(60, 40));
        QCOMPARE(copies[1]->original.image().cacheKey(), r.images[0]->original.image().cacheKey());
        QCOMPARE(copies[1]->pos(), coin + QPointF(40, 60));

        a._valider_historique();
        a.annuler();
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a.signature_actuelle(), apres_copie);
    }

    void coller_annule_ou_sans_copie()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        QVERIFY(!a.feuille_dans_presse_papiers());
        a.coller_feuille(); // nothing copied: no dialog, nothing
        QCOMPARE(a.papers.size(), 3);
        a.copier_feuille(1);
        a.copier_feuille(9);
        // Cancelling the rank question adds no sheet.
        quand_modal<QInputDialog>(this, [](QInputDialog *boite) { boite->reject(); });
        a.coller_feuille();
        QCOMPARE(a.papers.size(), 3);
    }

    void une_page_copiee_en_portrait_reste_en_portrait()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        a.copier_feuille(0);
        // Toggling turns the sheets to landscape, yet the sheet pasted afterwards keeps the
        // portrait size it was copied with.
        a._toggle_orientation();
        quand_modal<QInputDialog>(this, [](QInputDialog *boite) { boite->accept(); });
        a.coller_feuille();
        QCOMPARE(a.papers.size(), 4);
        QCOMPARE(a.papers[3]->rect().size(), QSizeF(595, 842));
        QCOMPARE(a.papers[0]->rect().size(), QSizeF(842, 595));
        // Two more toggles set every sheet's orientation together, so the pasted sheet ends in
        // landscape like the others.
        a._toggle_orientation();
        a._toggle_orientation();
        QCOMPARE(a.papers[3]->rect().size(), QSizeF(842, 595));
    }

    // ---- Deleting ----

    void supprimer_la_page_2()
    {
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        PaperItem *troisieme = a.papers[2];
        QString question;
        // The hook records the title and text, checks that No is the default answer, then clicks
        // Yes.
        quand_modal<QMessageBox>(this, [&](QMessageBox *boite) {
            question = boite->windowTitle() + " / " + boite->text();
            QCOMPARE(static_cast<QAbstractButton *>(boite->defaultButton()), boite->button(QMessageBox::No));
            boite->button(QMessageBox::Yes)->click();
        });
        a.supprimer_feuille(1);
        QCOMPARE(question, QString("Supprimer la page / Supprimer la page 2 et tout ce qu'elle porte ?"));
        QCOMPARE(a.papers.size(), 2);
        QCOMPARE(a.papers[1], troisieme);
        QCOMPARE(troisieme->etiquette()->text(), QString("Page 2"));
        // The deleted sheet's image goes with it; with the two other images and the desk image,
        // three remain.
        QCOMPARE(a._items().size(), 3);
        QVERIFY(!a._items().contains(r.images[1]));
        QCOMPARE(pages(a, {r.images[0], r.images[2]}), (QStringList{"1", "2"}));
        // The image of the former sheet 3 keeps its 60, 60 offset from its sheet's corner, now on
        // page 2.
        QCOMPARE(r.images[2]->pos(), a.papers[1]->scene_page_rect().topLeft() + QPointF(60, 60));
        QCOMPARE(r.bureau->pos(), QPointF(603, 300));

        a._valider_historique();
        a.annuler();
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._items().size(), 4);
    }

    void supprimer_refuse_data()
    {
        QTest::addColumn<int>("reponse");
        // Both a No click and closing the box with Escape, which rejects it, must leave the sheets
        // and the signature as they were.
        QTest::newRow("non") << int(QMessageBox::No);
        QTest::newRow("fermée") << int(QMessageBox::Escape);
    }

    void supprimer_refuse()
    {
        QFETCH(int, reponse);
        Rangee r = rangee();
        PrintEditorDialog &a = *r.atelier;
        const QByteArray signature = a.signature_actuelle();
        quand_modal<QMessageBox>(this, [reponse](QMessageBox *boite) {
            if (reponse == QMessageBox::No)
                boite->button(QMessageBox::No)->click();
            else
                boite->reject();
        });
        a.supprimer_feuille(1);
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a.signature_actuelle(), signature);
    }

    void la_seule_page_reste()
    {
        PrintEditorDialog a({});
        poser(a, {100, 100});
        const QByteArray signature = a.signature_actuelle();
        QString message;
        // With one sheet left, a message says so, and the sheet and signature stay unchanged.
        quand_modal<QMessageBox>(this, [&](QMessageBox *boite) {
            message = boite->windowTitle() + " / " + boite->text();
            boite->accept();
        });
        a.supprimer_feuille(0);
        QCOMPARE(message, QString("Supprimer la page / Il doit rester au moins une page."));
        QCOMPARE(a.papers.size(), 1);
        QCOMPARE(a.signature_actuelle(), signature);
        a.supprimer_feuille(-1);
        a.supprimer_feuille(1);
    }
};

QTEST_MAIN(TstOperationsFeuilles)
#include "tst_operations_feuilles.moc"
