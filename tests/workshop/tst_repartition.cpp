#include "app/config.h"
#include "workshop/formats_papier.h"
#include "workshop/graphics_items.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/repartition.h"

#include "outils_atelier.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <numeric>

using namespace outils;

namespace {

constexpr double M = repartition::MARGE;

QRectF rect_scene(const ResizablePixmapItem *e)
{
    return e->mapRectToScene(e->rect);
}

/// Distinct photos: a panoramic one and a tall one among ordinary ones, each its own colour.
QList<QPixmap> photos(int nombre)
{
    QList<QPixmap> liste;
    for (int i = 0; i < nombre; ++i) {
        const QSize taille = i % 3 == 1 ? QSize(1200, 300) : i % 3 == 2 ? QSize(300, 900) : QSize(800, 600);
        liste << image(taille.width(), taille.height(), QColor::fromHsv((i * 37) % 360, 200, 200));
    }
    return liste;
}

/// The elements in the order their images were given.
QList<ResizablePixmapItem *> par_image(const PrintEditorDialog &a, const QList<QPixmap> &images)
{
    QList<ResizablePixmapItem *> liste;
    for (const QPixmap &p : images)
        for (ResizablePixmapItem *e : a._items())
            if (e->original.image().cacheKey() == p.toImage().cacheKey())
                liste << e;
    return liste;
}

/// Every element: image, place and size, in a stable order.
QList<std::tuple<qint64, QPointF, QSizeF>> releve(const PrintEditorDialog &a)
{
    QList<std::tuple<qint64, QPointF, QSizeF>> liste;
    for (const ResizablePixmapItem *e : a._items())
        liste.append({e->original.image().cacheKey(), e->pos(), e->rect.size()});
    std::sort(liste.begin(), liste.end(), [](const auto &p, const auto &q) { return std::get<0>(p) < std::get<0>(q); });
    return liste;
}

QMenu *menu_repartir(PrintEditorDialog &a)
{
    auto *bouton = a.barre_bas()->findChild<QPushButton *>("repartir");
    return bouton ? bouton->findChild<QMenu *>() : nullptr;
}

/// Whether `e` is fitted into `cellule`: inside it, centred, touching two opposite sides.
bool dans_sa_cellule(const ResizablePixmapItem *e, const QRectF &cellule)
{
    const QRectF r = rect_scene(e);
    const bool dedans = cellule.adjusted(-0.01, -0.01, 0.01, 0.01).contains(r);
    const bool centre = std::abs(r.center().x() - cellule.center().x()) < 0.01
        && std::abs(r.center().y() - cellule.center().y()) < 0.01;
    const bool remplit = cellule.width() - r.width() < 1.0 || cellule.height() - r.height() < 1.0;
    if (!(dedans && centre && remplit))
        qWarning() << "élément" << r << "cellule" << cellule;
    return dedans && centre && remplit;
}

} // namespace

class TstRepartition : public QObject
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

    // ---- The rule, without any window ----

    void grilles_data()
    {
        QTest::addColumn<int>("par_feuille");
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<int>("colonnes");
        QTest::addColumn<int>("rangees");
        QTest::newRow("1 portrait") << 1 << true << 1 << 1;
        QTest::newRow("1 paysage") << 1 << false << 1 << 1;
        QTest::newRow("2 portrait: deux rangées") << 2 << true << 1 << 2;
        QTest::newRow("2 paysage: deux colonnes") << 2 << false << 2 << 1;
        QTest::newRow("4 portrait") << 4 << true << 2 << 2;
        QTest::newRow("4 paysage") << 4 << false << 2 << 2;
        QTest::newRow("6 portrait") << 6 << true << 2 << 3;
        QTest::newRow("6 paysage") << 6 << false << 3 << 2;
        QTest::newRow("9 portrait") << 9 << true << 3 << 3;
        QTest::newRow("9 paysage") << 9 << false << 3 << 3;
    }
    void grilles()
    {
        QFETCH(int, par_feuille);
        QFETCH(bool, portrait);
        QFETCH(int, colonnes);
        QFETCH(int, rangees);
        const auto g = repartition::grille(par_feuille, portrait);
        QVERIFY(g);
        QCOMPARE(g->colonnes, colonnes);
        QCOMPARE(g->rangees, rangees);
    }

    void autres_nombres_refuses()
    {
        for (int n : {0, 3, 5, 8, 16, -1})
            QVERIFY(!repartition::grille(n, true));
        QVERIFY(repartition::cellule(QRectF(0, 0, 595, 842), 3, 0).isEmpty());
        auto a = std::make_unique<PrintEditorDialog>(photos(3));
        const auto avant = releve(*a);
        a->_repartir(3);
        QCOMPARE(releve(*a), avant);
        QCOMPARE(a->papers.size(), 1);
    }

    void cellules_data()
    {
        QTest::addColumn<QSizeF>("feuille");
        QTest::addColumn<int>("par_feuille");
        QTest::addColumn<QSizeF>("cellule");
        const QSizeF a4(595, 842), a5(420, 595);
        const QSizeF perso(en_points(100), en_points(150));
        QTest::newRow("A4 portrait, 1") << a4 << 1 << QSizeF(566.6535, 813.6535);
        QTest::newRow("A4 paysage, 1") << a4.transposed() << 1 << QSizeF(813.6535, 566.6535);
        QTest::newRow("A4 portrait, 2") << a4 << 2 << QSizeF(566.6535, 399.7402);
        QTest::newRow("A4 paysage, 2") << a4.transposed() << 2 << QSizeF(399.7402, 566.6535);
        QTest::newRow("A4 portrait, 4") << a4 << 4 << QSizeF(276.2402, 399.7402);
        QTest::newRow("A4 portrait, 6") << a4 << 6 << QSizeF(276.2402, 261.7690);
        QTest::newRow("A4 paysage, 6") << a4.transposed() << 6 << QSizeF(261.7690, 276.2402);
        QTest::newRow("A4 portrait, 9") << a4 << 9 << QSizeF(179.4357, 261.7690);
        QTest::newRow("A5 portrait, 2") << a5 << 2 << QSizeF(391.6535, 276.2402);
        QTest::newRow("A5 portrait, 6") << a5 << 6 << QSizeF(188.7402, 179.4357);
        QTest::newRow("A5 paysage, 6") << a5.transposed() << 6 << QSizeF(179.4357, 188.7402);
        // 100 × 150 mm: (100 − 4 × 5) / 3 by (150 − 4 × 5) / 3 millimetres.
        QTest::newRow("100 × 150 mm, 9") << perso << 9 << QSizeF(en_points(80.0 / 3), en_points(130.0 / 3));
        QTest::newRow("150 × 100 mm, 4") << perso.transposed() << 4 << QSizeF(en_points(67.5), en_points(42.5));
    }
    void cellules()
    {
        QFETCH(QSizeF, feuille);
        QFETCH(int, par_feuille);
        QFETCH(QSizeF, cellule);
        // A sheet further along the row: cells follow its own corner.
        const QRectF page(QPointF(1302, 0), feuille);
        QList<QRectF> cases;
        for (int k = 0; k < par_feuille; ++k)
            cases << repartition::cellule(page, par_feuille, k);
        for (const QRectF &c : cases) {
            QVERIFY2(std::abs(c.width() - cellule.width()) < 1e-3, qPrintable(QString::number(c.width())));
            QVERIFY2(std::abs(c.height() - cellule.height()) < 1e-3, qPrintable(QString::number(c.height())));
        }
        // 5 mm from the sheet's edges, and between neighbours.
        QCOMPARE(cases.first().topLeft(), page.topLeft() + QPointF(M, M));
        QVERIFY(std::abs(cases.last().right() - (page.right() - M)) < 1e-9);
        QVERIFY(std::abs(cases.last().bottom() - (page.bottom() - M)) < 1e-9);
        if (par_feuille > 1) {
            // Row by row: the second cell is to the right, unless there is one column.
            const QRectF &a = cases[0], &b = cases[1];
            const double ecart = b.top() == a.top() ? b.left() - a.right() : b.top() - a.bottom();
            QVERIFY(std::abs(ecart - M) < 1e-9);
        }
    }

    void ajustement_panoramique_et_haute()
    {
        const QRectF cellule(10, 20, 300, 200);
        const QRectF large = repartition::ajuster(cellule, QSizeF(1200, 300));
        QCOMPARE(large, QRectF(10, 82.5, 300, 75));
        const QRectF haute = repartition::ajuster(cellule, QSizeF(300, 900));
        QCOMPARE(haute, QRectF(126.666666666666671, 20, 66.666666666666657, 200));
        // A small picture grows to its cell.
        QCOMPARE(repartition::ajuster(cellule, QSizeF(30, 20)), cellule);
        // A 20 mm sheet is all margins at 9 per sheet: its cells keep one point.
        QCOMPARE(repartition::cellule(QRectF(0, 0, en_points(20), en_points(20)), 9, 4).size(), QSizeF(1, 1));
        QCOMPARE(repartition::feuilles_necessaires(9, 4), 3);
        QCOMPARE(repartition::feuilles_necessaires(8, 4), 2);
        QCOMPARE(repartition::feuilles_necessaires(0, 4), 0);
    }

    void ordre_de_lecture()
    {
        using repartition::Lu;
        // Four images placed by hand apart on page 1, stacked in no particular order,
        // one on page 2, one on the desk: line by line, left to right, sheet by sheet; an
        // image a little lower than its neighbour on the right is still on its line.
        const QList<Lu> elements = {
            {1, QRectF(700, 50, 100, 80), 0},      // page 2
            {0, QRectF(300, 400, 100, 80), 1},     // page 1, lower right
            {std::nullopt, QRectF(-500, 0, 50, 50), 2},
            {0, QRectF(20, 400, 100, 80), 3},      // page 1, lower left
            {0, QRectF(300, 20, 100, 80), 4},      // page 1, upper right
            {0, QRectF(20, 30, 100, 80), 5},       // page 1, upper left, a little lower
        };
        QCOMPARE(repartition::ordre_de_lecture(elements), (QList<int>{5, 4, 3, 1, 0, 2}));

        // A cascade of twenty: the nineteenth lies exactly on the first, yet all read in the order laid.
        QList<Lu> cascade;
        for (int i = 0; i < 20; ++i)
            cascade.append({0, QRectF(rangee::position_cascade(i), QSizeF(256, 192)), i});
        QList<int> attendu(20);
        std::iota(attendu.begin(), attendu.end(), 0);
        QCOMPARE(repartition::ordre_de_lecture(cascade), attendu);
    }

    void libelles()
    {
        QStringList textes;
        for (int n : repartition::PAR_FEUILLE)
            textes << repartition::libelle(n);
        QCOMPARE(textes, (QStringList{"Une image par feuille", "2 par feuille", "4 par feuille", "6 par feuille",
                                      "9 par feuille"}));
    }

    // ---- In the workshop ----

    void dans_l_atelier_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<int>("par_feuille");
        QTest::addColumn<int>("images");
        QTest::newRow("A4 portrait, une par feuille") << "A4" << true << 1 << 4;
        QTest::newRow("A4 paysage, 2") << "A4" << false << 2 << 5;
        QTest::newRow("A4 portrait, 4") << "A4" << true << 4 << 9;
        // Twenty photos: the cascade runs off the sheet and starts again at its corner.
        QTest::newRow("A4 portrait, une par feuille, vingt") << "A4" << true << 1 << 20;
        QTest::newRow("A5 portrait, 6") << "A5" << true << 6 << 7;
        QTest::newRow("A5 paysage, 6") << "A5" << false << 6 << 6;
        QTest::newRow("100 × 150 mm, 9") << "perso" << true << 9 << 20;
        QTest::newRow("150 × 100 mm paysage, 2") << "perso" << false << 2 << 3;
    }
    void dans_l_atelier()
    {
        QFETCH(QString, format);
        QFETCH(bool, portrait);
        QFETCH(int, par_feuille);
        QFETCH(int, images);
        const QList<QPixmap> pages = photos(images);
        PrintEditorDialog a(pages);
        if (format == "perso")
            a._appliquer_format(nom_du_format(en_points(100), en_points(150)), {en_points(100), en_points(150)});
        else
            a.choisir_format(format);
        if (!portrait)
            a._toggle_orientation();
        const QSizeF taille = a.papers.first()->rect().size();

        // Through the bottom bar's menu.
        QMenu *menu = menu_repartir(a);
        QVERIFY(menu);
        QAction *entree = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == repartition::libelle(par_feuille))
                entree = action;
        QVERIFY(entree);
        entree->trigger();

        const int feuilles = repartition::feuilles_necessaires(images, par_feuille);
        QCOMPARE(a.papers.size(), feuilles);
        for (const PaperItem *f : a.papers)
            QCOMPARE(f->rect().size(), taille);
        // In load order: sheet by sheet, cell by cell.
        const QList<ResizablePixmapItem *> elements = par_image(a, pages);
        QCOMPARE(elements.size(), images);
        for (int i = 0; i < images; ++i) {
            const QRectF page = a._sheet_rect(i / par_feuille);
            QVERIFY2(dans_sa_cellule(elements[i], repartition::cellule(page, par_feuille, i % par_feuille)),
                     qPrintable(QString("élément %1").arg(i)));
            // Proportions kept, whichever side decides, within the whole point of a thumbnail.
            const QSizeF r = elements[i]->rect.size();
            const QSizeF o = elements[i]->original.size();
            QVERIFY(std::abs(r.height() - r.width() * o.height() / o.width()) <= 1.0
                    || std::abs(r.width() - r.height() * o.width() / o.height()) <= 1.0);
        }
    }

    void selection_seule()
    {
        PrintEditorDialog a({});
        a.ajouter_feuilles(1);
        ResizablePixmapItem *garde = poser(a, a._sheet_rect(0).topLeft() + QPointF(40, 60), 120, 90);
        QList<ResizablePixmapItem *> choisis;
        for (int i = 0; i < 3; ++i)
            choisis << poser(a, a._sheet_rect(1).topLeft() + QPointF(30 + 150 * i, 100), 100, 80,
                             QColor::fromHsv(60 * i, 200, 200));
        ResizablePixmapItem *sur_le_bureau = poser(a, {-400, 100});
        for (ResizablePixmapItem *e : choisis)
            e->setSelected(true);
        const QRectF place_gardee = rect_scene(garde);
        const QRectF place_bureau = rect_scene(sur_le_bureau);

        a._repartir(2);
        // Page 1 holds an element left out: the two first go on page 2, the third on a new page 3.
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(rect_scene(garde), place_gardee);
        QCOMPARE(rect_scene(sur_le_bureau), place_bureau);
        for (int i = 0; i < 3; ++i)
            QVERIFY(dans_sa_cellule(choisis[i], repartition::cellule(a._sheet_rect(1 + i / 2), 2, i % 2)));
        // They stay chosen, ready for another layout.
        for (const ResizablePixmapItem *e : std::as_const(choisis))
            QVERIFY(e->isSelected());
    }

    void annuler_ramene_la_cascade()
    {
        const QList<QPixmap> pages = photos(7);
        PrintEditorDialog a(pages);
        const auto cascade = releve(a);
        const QByteArray signature = a.signature_actuelle();
        QVERIFY(!a.historique()->peut_annuler());

        QMenu *menu = menu_repartir(a);
        QVERIFY(menu);
        menu->actions().first()->trigger();
        QCOMPARE(a.papers.size(), 7);
        const auto grille = releve(a);
        QVERIFY(grille != cascade);
        // The timer's own look later finds nothing new: one point only.
        QTest::qWait(PrintEditorDialog::DELAI_VALIDATION + 100);
        QVERIFY(a.historique()->peut_annuler());

        a.findChild<QPushButton *>("annuler")->click();
        QCOMPARE(a.papers.size(), 1);
        QCOMPARE(releve(a), cascade);
        QCOMPARE(a.signature_actuelle(), signature);
        QVERIFY(!a.historique()->peut_annuler());

        a.retablir();
        QCOMPARE(a.papers.size(), 7);
        QCOMPARE(releve(a), grille);
    }

    void un_changement_en_attente_garde_son_point()
    {
        PrintEditorDialog a(photos(3));
        a._items().first()->moveBy(15, 0);
        const auto deplace = releve(a);
        // Within the 250 ms: the move is recorded before the spreading, as its own point.
        a._repartir(1);
        a.annuler();
        QCOMPARE(releve(a), deplace);
        QVERIFY(a.historique()->peut_annuler());
    }

    void feuilles_ajoutees_puis_gardees()
    {
        const QList<QPixmap> pages = photos(5);
        PrintEditorDialog a(pages);
        a.choisir_format("A5");
        a._toggle_orientation();
        a._repartir(2);
        QCOMPARE(a.papers.size(), 3);
        for (const PaperItem *f : a.papers)
            QCOMPARE(f->rect().size(), QSizeF(595, 420));
        QCOMPARE(a.label_feuilles()->text(), QString("3 pages à imprimer  ·  A5"));

        // Everything onto one sheet: pages 2 and 3, which this action did not make, stay, empty.
        a._repartir(6);
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._elements_de_page(0).size(), 5);
        QVERIFY(a._elements_de_page(1).isEmpty() && a._elements_de_page(2).isEmpty());
        // An empty sheet already there is filled before any is added.
        a._repartir(4);
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._elements_de_page(0).size(), 4);
        QCOMPARE(a._elements_de_page(1).size(), 1);
        a.annuler();
        QCOMPARE(a._elements_de_page(0).size(), 5);
    }

    void menu_du_bureau()
    {
        PrintEditorDialog a(photos(4));
        a.resize(900, 700);
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        const std::unique_ptr<QMenu> menu = a.view->menu_pour(ecran(a.view, {-30, 300}));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 5);
        menu->actions()[2]->trigger(); // 4 par feuille
        QCOMPARE(a.papers.size(), 1);
        QCOMPARE(a._elements_de_page(0).size(), 4);
    }
};

QTEST_MAIN(TstRepartition)
#include "tst_repartition.moc"
