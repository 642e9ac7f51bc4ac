#include "app/config.h"
#include "import/origines.h"
#include "workshop/choix_pages.h"
#include "workshop/duplication.h"
#include "workshop/graphics_items.h"

#include "outils_atelier.h"
#include "support/pilote.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace outils;

namespace {

std::unique_ptr<PrintEditorDialog> atelier(int feuilles = 1)
{
    auto a = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
    a->_set_sheet_count(feuilles);
    return a;
}

/// An element shown at w × h, centred on sheet `index`.
ResizablePixmapItem *sur_page(PrintEditorDialog &a, int index, int w = 100, int h = 80,
                              QColor couleur = Qt::darkGreen)
{
    const QPointF c = a._sheet_rect(index).center();
    return poser(a, c - QPointF(w / 2.0, h / 2.0), w, h, couleur);
}

QRectF rect_scene(const ResizablePixmapItem *e)
{
    return e->mapRectToScene(e->rect);
}

} // namespace

class TstDuplication : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void init() { RenduRapide::actif = false; }

    // ---- Window-free geometry and texts ----

    void cellules_a4_data()
    {
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("colonnes");
        QTest::addColumn<int>("rangees");
        QTest::addColumn<QSizeF>("cellule");
        QTest::newRow("portrait 2") << true << 2 << 1 << 2 << QSizeF(587, 415);
        QTest::newRow("portrait 4") << true << 4 << 2 << 2 << QSizeF(291.5, 415);
        QTest::newRow("portrait 8") << true << 8 << 2 << 4 << QSizeF(291.5, 205.5);
        QTest::newRow("portrait 16") << true << 16 << 4 << 4 << QSizeF(143.75, 205.5);
        QTest::newRow("paysage 2") << false << 2 << 2 << 1 << QSizeF(415, 587);
        QTest::newRow("paysage 4") << false << 4 << 2 << 2 << QSizeF(415, 291.5);
        QTest::newRow("paysage 8") << false << 8 << 4 << 2 << QSizeF(205.5, 291.5);
        QTest::newRow("paysage 16") << false << 16 << 4 << 4 << QSizeF(205.5, 143.75);
    }
    void cellules_a4()
    {
        QFETCH(bool, portrait);
        QFETCH(int, copies);
        QFETCH(int, colonnes);
        QFETCH(int, rangees);
        QFETCH(QSizeF, cellule);
        const std::optional<duplication::Grille> g = duplication::grille(copies, portrait);
        QVERIFY(g);
        QCOMPARE(g->colonnes, colonnes);
        QCOMPARE(g->rangees, rangees);
        const QSizeF a4 = portrait ? QSizeF(595, 842) : QSizeF(842, 595);
        QCOMPARE(duplication::taille_cellule(a4, *g), cellule);
        // The last cell ends 4 points from the bottom-right corner.
        const QRectF page(QPointF(651, 0), a4);
        const QRectF derniere = duplication::cellule(page, *g, copies - 1);
        QCOMPARE(derniere.bottomRight(), page.bottomRight() - QPointF(4, 4));
        QCOMPARE(duplication::cellule(page, *g, 0).topLeft(), page.topLeft() + QPointF(4, 4));
    }

    void autre_nombre_de_copies_refuse()
    {
        for (int n : {0, 1, 3, 6, 32})
            QVERIFY(!duplication::grille(n, true));
        auto a = atelier();
        ResizablePixmapItem *seul = sur_page(*a, 0);
        a->_dupliquer(3);
        QCOMPARE(a->_items(), QList<ResizablePixmapItem *>{seul});
        QVERIFY(!a->derniere_duplication());
    }

    void noms_des_pages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("avec_origine");
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("sans origine") << 0 << false << "" << 1 << 1 << "Page 1";
        QTest::newRow("sans chemin") << 1 << true << "" << 1 << 1 << "Page 2";
        QTest::newRow("photo") << 1 << true << "/tmp/vacances/photo.jpg" << 1 << 1
                               << "Page 2  —  photo.jpg";
        QTest::newRow("document") << 2 << true << "/tmp/rapport.pdf" << 4 << 7
                                  << "Page 3  —  rapport.pdf (page 4)";
    }
    void noms_des_pages()
    {
        QFETCH(int, index);
        QFETCH(bool, avec_origine);
        QFETCH(QString, chemin);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, attendu);
        std::optional<Origine> o;
        if (avec_origine)
            o = Origine{chemin, page, pages, false};
        QCOMPARE(duplication::nom_page(index, o), attendu);
    }

    // ---- In the workshop ----

    void photo_paysage_en_deux_puis_annuler()
    {
        auto a = atelier();
        QPixmap photo = image(400, 300, Qt::red);
        origines::noter(photo, QStringLiteral("/photos/plage.jpg"));
        auto *element = new ResizablePixmapItem(photo);
        element->_set_display_size(256, 256);
        a->scene->addItem(element);
        element->setPos(100, 200);
        a->repartir_de_zero();

        // Through the menu of the bottom bar.
        auto *bouton = a->barre_bas()->findChild<QPushButton *>("dupliquer");
        QMenu *menu = bouton->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 4);
        menu->actions()[0]->trigger();

        const QList<ResizablePixmapItem *> copies = a->_elements_de_page(0);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(a->_items().size(), 2);
        QCOMPARE(a->derniere_duplication(), 2);
        QList<QRectF> places;
        for (const ResizablePixmapItem *copie : copies) {
            // 4:3 in a 587 × 415 cell: the height decides.
            QCOMPARE(copie->rect.size(), QSizeF(553, 415));
            QCOMPARE(copie->original.image().cacheKey(), photo.toImage().cacheKey());
            QVERIFY(copie->origine);
            QCOMPARE(copie->origine->chemin, QString("/photos/plage.jpg"));
            places << rect_scene(copie);
        }
        std::sort(places.begin(), places.end(),
                  [](const QRectF &p, const QRectF &q) { return p.top() < q.top(); });
        QCOMPARE(places[0], QRectF(21, 4, 553, 415));
        QCOMPARE(places[1], QRectF(21, 423, 553, 415));
        // Both copies share one thumbnail: the image was scaled once.
        QCOMPARE(copies[0]->pixmap().cacheKey(), copies[1]->pixmap().cacheKey());

        a->_valider_historique();
        QCOMPARE(a->historique()->taille_passe(), 1);
        a->annuler();
        QCOMPARE(a->_items().size(), 1);
        QCOMPARE(rect_scene(a->_items()[0]), QRectF(100, 200, 256, 192));
    }

    void une_image_hors_des_pages_ne_compte_pas()
    {
        auto a = atelier(2);
        poser(*a, {-400, 100});                // on the desk, left of page 1
        ResizablePixmapItem *bord = poser(*a, {595 - 50, 300}, 100, 80); // centre on the right edge
        sur_page(*a, 1);
        sur_page(*a, 1);
        QCOMPARE(a->_elements_de_page(0), QList<ResizablePixmapItem *>{bord});
        QCOMPARE(a->_pages_dupliquables(), QList<int>{0});
        a->_dupliquer_sur(0, 4);
        QCOMPARE(a->_elements_de_page(0).size(), 4);
        QCOMPARE(a->_elements_de_page(1).size(), 2);
        QCOMPARE(a->_items().size(), 7);
    }

    void page_active_data()
    {
        QTest::addColumn<QList<int>>("pages");   // where each element lies, bottom first; -1: desk
        QTest::addColumn<int>("choisi");         // rank of the selected element, -1: none
        QTest::addColumn<int>("attendu");
        QTest::newRow("vide") << QList<int>{} << -1 << 0;
        QTest::newRow("bureau seul") << QList<int>{-1} << -1 << 0;
        QTest::newRow("le plus haut") << QList<int>{1, 2, -1} << -1 << 2;
        QTest::newRow("le choisi") << QList<int>{1, 2} << 0 << 1;
        QTest::newRow("choisi sur le bureau") << QList<int>{1, -1} << 1 << 0;
    }
    void page_active()
    {
        QFETCH(QList<int>, pages);
        QFETCH(int, choisi);
        QFETCH(int, attendu);
        auto a = atelier(3);
        QList<ResizablePixmapItem *> elements;
        for (int page : pages)
            elements << (page < 0 ? poser(*a, {-500, -500}) : sur_page(*a, page));
        if (choisi >= 0)
            elements[choisi]->setSelected(true);
        QCOMPARE(a->_active_sheet_index(), attendu);
    }

    void choix_pre_coche_la_page_choisie()
    {
        auto a = atelier(2);
        sur_page(*a, 0);
        ResizablePixmapItem *deuxieme = sur_page(*a, 1);
        deuxieme->setSelected(true);
        const QByteArray avant = a->signature_actuelle();

        QStringList vu;
        bool actif_sans_case = true;
        quand_modal<ChoixPagesDialog>(this, [&](ChoixPagesDialog *d) {
            vu << d->windowTitle() << d->findChild<QLabel *>("titre")->text();
            for (QCheckBox *c : d->findChildren<QCheckBox *>())
                vu << c->text() + (c->isChecked() ? " [x]" : " [ ]");
            auto *dupliquer = d->findChild<QPushButton *>("dupliquer");
            vu << (dupliquer->isEnabled() ? "actif" : "inactif");
            d->findChild<QCheckBox *>("page_1")->click();
            actif_sans_case = dupliquer->isEnabled();
            d->findChild<QPushButton *>("annuler")->click();
        });
        a->_dupliquer(4);
        QCOMPARE(vu, (QStringList{"Dupliquer", "Dupliquer en 4 exemplaires", "Page 1 [ ]",
                                  "Page 2 [x]", "actif"}));
        QVERIFY(!actif_sans_case);
        QCOMPARE(a->signature_actuelle(), avant);
        QVERIFY(!a->derniere_duplication());
    }

    void tout_cocher_remplit_les_pages_choisies()
    {
        auto a = atelier(3);
        sur_page(*a, 0, 100, 80, Qt::red);
        sur_page(*a, 1, 80, 100, Qt::blue);
        sur_page(*a, 2);
        sur_page(*a, 2);
        QStringList listees;
        quand_modal<ChoixPagesDialog>(this, [&](ChoixPagesDialog *d) {
            for (QCheckBox *c : d->findChildren<QCheckBox *>())
                listees << c->text() + (c->isChecked() ? " [x]" : " [ ]");
            d->findChild<QPushButton *>("tout_cocher")->click();
            d->findChild<QPushButton *>("dupliquer")->click();
        });
        a->_dupliquer(8);
        // Nothing selected: the topmost element lies on page 3, not eligible, so page 1.
        QCOMPARE(listees, (QStringList{"Page 1 [x]", "Page 2 [ ]"}));
        QCOMPARE(a->_elements_de_page(0).size(), 8);
        QCOMPARE(a->_elements_de_page(1).size(), 8);
        QCOMPARE(a->_elements_de_page(2).size(), 2);
        for (const ResizablePixmapItem *e : a->_elements_de_page(1))
            QCOMPARE(e->original.image().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(a->derniere_duplication(), 8);
    }

    void le_dialogue_de_choix_seul()
    {
        ChoixPagesDialog d({{0, "Page 1"}, {2, "Page 3"}, {5, "Page 6"}}, 2, 5);
        QCOMPARE(d.cochees(), QList<int>{5});
        QVERIFY(d.minimumWidth() >= 420);
        QCOMPARE(d.findChild<QWidget *>("zone_pages")->height(), 40 + 30 * 3);
        d.findChild<QPushButton *>("tout_cocher")->click();
        QCOMPARE(d.cochees(), (QList<int>{0, 2, 5}));
        d.findChild<QPushButton *>("tout_decocher")->click();
        QVERIFY(d.cochees().isEmpty());
        QVERIFY(!d.findChild<QPushButton *>("dupliquer")->isEnabled());
        QList<QPair<int, QString>> beaucoup;
        for (int i = 0; i < 20; ++i)
            beaucoup.append({i, QString("Page %1").arg(i + 1)});
        ChoixPagesDialog grand(beaucoup, 16, 0);
        QCOMPARE(grand.findChild<QWidget *>("zone_pages")->height(), 260);
    }

    void refus_avec_quinze_pages()
    {
        auto a = atelier(15);
        poser(*a, {-400, 100});
        for (int i = 0; i < 3; ++i)
            sur_page(*a, 1);
        sur_page(*a, 4);
        sur_page(*a, 4);
        for (int i = 0; i < 2; ++i)
            sur_page(*a, 13);
        const QByteArray avant = a->signature_actuelle();
        Pilote pilote;
        pilote.puis(pilote.message());
        a->_dupliquer(16);
        QVERIFY(pilote.fini());
        QCOMPARE(a->signature_actuelle(), avant);
        QCOMPARE(pilote.journal.size(), 1);
        const QString attendu =
            "Dupliquer|La duplication ne s'applique qu'à une page ne portant qu'un seul élément : elle "
            "remplit la page de copies de cet élément.\n\nAucune page ne remplit cette condition.\n\n"
            "    Page 1 : vide\n    Page 2 : 3 éléments\n    Page 3 : vide\n    Page 4 : vide\n"
            "    Page 5 : 2 éléments\n    Page 6 : vide\n    Page 7 : vide\n    Page 8 : vide\n"
            "    Page 9 : vide\n    Page 10 : vide\n    Page 11 : vide\n    Page 12 : vide\n"
            "    … et 3 autres pages\n\nPour dupliquer, placez l'élément voulu seul sur une page — au "
            "besoin en ajoutant une page et en l'y déplaçant.";
        QCOMPARE(pilote.journal[0], attendu);
    }

    void refus_sans_resume_jusqu_a_douze_pages()
    {
        const QString texte = duplication::texte_refus(QList<int>(12, 0));
        QVERIFY(texte.contains("    Page 12 : vide\n\nPour dupliquer"));
        QVERIFY(!texte.contains("autres pages"));
    }

    // ---- Laid out again when the sheet turns ----

    void page_dupliquee_tournee_en_paysage()
    {
        auto a = atelier();
        sur_page(*a, 0, 300, 200);
        a->_dupliquer(2);
        a->repartir_de_zero();
        a->_toggle_orientation();
        QCOMPARE(a->paper()->scene_page_rect().size(), QSizeF(842, 595));
        const QList<ResizablePixmapItem *> copies = a->_elements_de_page(0);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(a->_items().size(), 2);
        // 3:2 in a 415 × 587 cell: side by side, each as wide as the cell.
        QList<QRectF> places = {rect_scene(copies[0]), rect_scene(copies[1])};
        std::sort(places.begin(), places.end(),
                  [](const QRectF &p, const QRectF &q) { return p.left() < q.left(); });
        QCOMPARE(places[0].size(), QSizeF(415, 276));
        QCOMPARE(places[0], QRectF(4, 4 + (587 - 276) / 2.0, 415, 276));
        QCOMPARE(places[1].topLeft(), places[0].topLeft() + QPointF(419, 0));
        // Laid out again from two copies of one image: still scaled once.
        QCOMPARE(copies[0]->pixmap().cacheKey(), copies[1]->pixmap().cacheKey());
        a->_valider_historique();
        // Back to portrait: one above the other again.
        a->_toggle_orientation();
        const QList<ResizablePixmapItem *> debout = a->_elements_de_page(0);
        QCOMPARE(debout.size(), 2);
        QCOMPARE(rect_scene(debout[0]).left(), rect_scene(debout[1]).left());
        QVERIFY(rect_scene(debout[0]).top() != rect_scene(debout[1]).top());
        // Each turn and its grid make one undo point.
        a->_valider_historique();
        QCOMPARE(a->historique()->taille_passe(), 2);
        a->annuler();
        QCOMPARE(a->paper()->scene_page_rect().size(), QSizeF(842, 595));
        const QList<ResizablePixmapItem *> revenus = a->_elements_de_page(0);
        QCOMPARE(revenus.size(), 2);
        QCOMPARE(rect_scene(revenus[0]).top(), rect_scene(revenus[1]).top());
    }

    void une_image_ajoutee_depuis_garde_sa_place()
    {
        auto a = atelier();
        sur_page(*a, 0, 300, 200, Qt::red);
        a->_dupliquer(2);
        // A different picture laid over the top copy since the duplication.
        ResizablePixmapItem *ajoutee = poser(*a, {100, 100}, 60, 60, Qt::blue);
        const QPointF fraction(130 / 595.0, 130 / 842.0);
        a->_toggle_orientation();
        QCOMPARE(a->_items().size(), 3);
        QVERIFY(a->_items().contains(ajoutee));
        QCOMPARE(centre(ajoutee), QPointF(fraction.x() * 842, fraction.y() * 595));
        int rouges = 0;
        for (const ResizablePixmapItem *e : a->_items())
            rouges += e->original.image().pixelColor(0, 0) == QColor(Qt::red);
        QCOMPARE(rouges, 2);
    }

    void une_duplication_annulee_ne_revient_pas()
    {
        auto a = atelier();
        ResizablePixmapItem *seul = sur_page(*a, 0, 300, 200);
        a->repartir_de_zero();
        a->_dupliquer(4);
        a->_valider_historique();
        a->annuler();
        QCOMPARE(a->_items().size(), 1);
        seul = a->_items()[0];
        const QSizeF taille = seul->rect.size();
        a->_toggle_orientation();
        QCOMPARE(a->_items().size(), 1);
        QCOMPARE(a->_items()[0]->rect.size(), taille);
    }

    void plusieurs_pages_ne_sont_pas_refaites()
    {
        auto a = atelier(2);
        sur_page(*a, 0, 300, 200);
        a->_dupliquer_sur(0, 2);
        sur_page(*a, 1);
        a->_dupliquer(2); // page 2 alone is eligible
        QCOMPARE(a->_elements_de_page(1).size(), 2);
        a->_toggle_orientation();
        // Each copy keeps its relative place: still one above the other.
        const QList<ResizablePixmapItem *> page1 = a->_elements_de_page(0);
        QCOMPARE(page1.size(), 2);
        QCOMPARE(centre(page1[0]).x(), centre(page1[1]).x());
    }
};

QTEST_MAIN(TstDuplication)
#include "tst_duplication.moc"
