#include "app/config.h"
#include "output/ouverture_velinor.h"
#include "output/pages_pdf.h"
#include "workshop/boite_format.h"
#include "workshop/formats_papier.h"
#include "workshop/operations_feuilles.h"
#include "workshop/graphics_items.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/repartition.h"

#include "outils_atelier.h"

#include <QDoubleSpinBox>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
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

/// Small distinct pictures, quick to lay out by the dozen: wide, tall and ordinary.
QList<QPixmap> petites_photos(int nombre)
{
    QList<QPixmap> liste;
    for (int i = 0; i < nombre; ++i) {
        const QSize taille = i % 3 == 1 ? QSize(240, 60) : i % 3 == 2 ? QSize(60, 180) : QSize(160, 120);
        liste << image(taille.width(), taille.height(), QColor::fromHsv((i * 37) % 360, 200, 200));
    }
    return liste;
}

QMenu *menu_du_bouton(PrintEditorDialog &a, const char *nom)
{
    auto *bouton = a.barre_bas()->findChild<QPushButton *>(nom);
    return bouton ? bouton->findChild<QMenu *>() : nullptr;
}

QAction *entree(QMenu *menu, const QString &texte)
{
    if (menu)
        for (QAction *action : menu->actions())
            if (action->text() == texte)
                return action;
    return nullptr;
}

/// One step through the workshop's own controls: "R4" (Répartir, 4 par feuille), "paysage",
/// "portrait", "A4", "A5", "mm 100 150" (a custom size through its dialog), "annuler", "retablir".
bool faire(PrintEditorDialog &a, const QString &pas, QObject *contexte)
{
    const QStringList mots = pas.split(' ');
    QAction *action = nullptr;
    if (pas.startsWith('R')) {
        action = entree(menu_du_bouton(a, "repartir"), repartition::libelle(pas.mid(1).toInt()));
    } else if (pas == "paysage" || pas == "portrait") {
        // The button names the orientation a click gives.
        if (a.est_portrait() != (pas == "paysage"))
            return false;
        auto *bouton = a.barre_bas()->findChild<QPushButton *>("orientation");
        if (!bouton)
            return false;
        bouton->click();
        return a.est_portrait() == (pas == "portrait");
    } else if (pas == "A4" || pas == "A5") {
        action = entree(menu_du_bouton(a, "format"), pas == "A4" ? "A4  —  210 × 297 mm" : "A5  —  148 × 210 mm");
    } else if (mots.first() == "mm" && mots.size() == 3) {
        action = entree(menu_du_bouton(a, "format"), "Taille personnalisée…");
        quand_modal<BoiteFormat>(contexte, [mots](BoiteFormat *boite) {
            boite->findChild<QDoubleSpinBox *>("largeur")->setValue(mots[1].toDouble());
            boite->findChild<QDoubleSpinBox *>("hauteur")->setValue(mots[2].toDouble());
            boite->accept();
        });
    } else if (pas == "annuler" || pas == "retablir") {
        auto *bouton = a.findChild<QPushButton *>(pas);
        if (!bouton || !bouton->isEnabled())
            return false;
        bouton->click();
        return true;
    }
    if (!action)
        return false;
    action->trigger();
    return true;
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

    void feuilles_videes_retirees()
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

        // Everything onto one sheet: pages 2 and 3, which the spreading had filled, go with it.
        a._repartir(6);
        QCOMPARE(a.papers.size(), 1);
        QCOMPARE(a.label_feuilles()->text(), QString("1 page à imprimer  ·  A5"));
        QCOMPARE(a._elements_de_page(0).size(), 5);
        // In the same undo point as the spreading.
        a.annuler();
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._elements_de_page(0).size(), 2);
        QCOMPARE(a._elements_de_page(2).size(), 1);
        a.retablir();
        QCOMPARE(a.papers.size(), 1);
        // What was filled is remembered through undo and redo: spreading again over two
        // sheets then back onto one takes the second out again.
        a._repartir(4);
        QCOMPARE(a.papers.size(), 2);
        a._repartir(9);
        QCOMPARE(a.papers.size(), 1);
    }

    void feuilles_laissees_vides_gardees()
    {
        // Page 1 carries four photos, page 2 is left empty, page 3 carries a photo kept apart.
        PrintEditorDialog a({});
        a.ajouter_feuilles(2);
        QList<ResizablePixmapItem *> choisis;
        for (int i = 0; i < 4; ++i)
            choisis << poser(a, a._sheet_rect(0).topLeft() + QPointF(30 + 120 * i, 100 + 150 * i), 100, 80,
                             QColor::fromHsv(60 * i, 200, 200));
        ResizablePixmapItem *a_part = poser(a, a._sheet_rect(2).topLeft() + QPointF(50, 60));
        for (ResizablePixmapItem *e : std::as_const(choisis))
            e->setSelected(true);

        a._repartir(4);
        // Page 2 was never filled by a spreading: it stays.
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._elements_de_page(0).size(), 4);
        a._repartir(1);
        // Pages 1 and 2, then two new ones after the page kept apart.
        QCOMPARE(a.papers.size(), 5);
        QCOMPARE(a._elements_de_page(2), QList<ResizablePixmapItem *>{a_part});
        // The fourth page's photo is put on the desk by hand: that page is left empty on purpose.
        choisis[3]->setPos(-600, 100);
        QVERIFY(a._elements_de_page(4).isEmpty());

        a._repartir(4);
        // Pages 2 and 4, emptied by this spreading, go; the one emptied by hand stays.
        QCOMPARE(a.papers.size(), 3);
        QCOMPARE(a._elements_de_page(0).size(), 4);
        QCOMPARE(a._elements_de_page(1), QList<ResizablePixmapItem *>{a_part});
        QCOMPARE(a_part->pos(), a._sheet_rect(1).topLeft() + QPointF(50, 60));
        QVERIFY(a._elements_de_page(2).isEmpty());
        a.annuler();
        QCOMPARE(a.papers.size(), 5);
        QCOMPARE(a._elements_de_page(2).size(), 1);
    }

    void dans_sa_case_data()
    {
        QTest::addColumn<QRectF>("decalage"); // added to the fitted rectangle's corners
        QTest::addColumn<int>("rang");
        QTest::addColumn<bool>("dedans");
        QTest::newRow("as laid") << QRectF() << 1 << true;
        QTest::newRow("a thumbnail a point short") << QRectF(0.5, 0, -1, 0) << 1 << true;
        QTest::newRow("moved by hand") << QRectF(3, 0, 3, 0) << 1 << false;
        QTest::newRow("nudged by the arrow key") << QRectF(0, 1, 0, 1) << 1 << false;
        QTest::newRow("shrunk about its centre") << QRectF(20, 5, -20, -5) << 1 << false;
        QTest::newRow("the cell beside") << QRectF() << 0 << false;
        QTest::newRow("beyond the grid") << QRectF() << 5 << false;
    }
    void dans_sa_case()
    {
        QFETCH(QRectF, decalage);
        QFETCH(int, rang);
        QFETCH(bool, dedans);
        const QRectF feuille(651, 0, 595, 842);
        // A panoramic picture in cell 1 of 4, as a spreading lays it: its width fills the cell.
        const QRectF cadre = repartition::cellule(feuille, 4, 1);
        const QRectF ajuste = repartition::ajuster(cadre, QSizeF(1200, 300));
        QSizeF taille(std::floor(ajuste.width()), std::floor(ajuste.height()));
        const QRectF pose(cadre.center() - QPointF(taille.width() / 2, taille.height() / 2), taille);
        const QRectF element = pose.adjusted(decalage.left(), decalage.top(), decalage.right(), decalage.bottom());
        QCOMPARE(repartition::dans_sa_case(element, feuille, {4, rang}), dedans);
    }

    void lecture_des_grilles()
    {
        using repartition::Lu;
        // Three images in the cells of a sheet's grid, listed in no particular order, with a
        // large picture laid by hand across the first two, and one on the next sheet.
        const QList<Lu> elements = {
            {0, QRectF(300, 20, 260, 300), 5, 1},
            {0, QRectF(10, 200, 500, 200), 9, std::nullopt},
            {0, QRectF(20, 20, 260, 300), 7, 0},
            {1, QRectF(660, 20, 200, 100), 0, std::nullopt},
            {0, QRectF(20, 420, 260, 300), 1, 2},
        };
        // The grid by its cells, untouched by what lies over it, then the rest of the sheet.
        QCOMPARE(repartition::ordre_de_lecture(elements), (QList<int>{2, 0, 4, 1, 3}));
    }

    void grille_reconnue()
    {
        const QRectF feuille(0, 0, 595, 842);
        auto pose = [&feuille](int par_feuille, int rang, const QSizeF &image) {
            const QRectF cadre = repartition::cellule(feuille, par_feuille, rang);
            const QRectF r = repartition::ajuster(cadre, image);
            const QSizeF taille(std::floor(r.width()), std::floor(r.height()));
            return QRectF(cadre.center() - QPointF(taille.width() / 2, taille.height() / 2), taille);
        };
        using Cases = QList<repartition::Case>;
        // Three of four cells, listed out of order, the first one left empty.
        const QList<QRectF> trois = {pose(4, 3, {800, 600}), pose(4, 1, {1200, 300}), pose(4, 2, {300, 900})};
        QCOMPARE(repartition::grille_reconnue(trois, feuille), (Cases{{4, 3}, {4, 1}, {4, 2}}));
        QCOMPARE(repartition::grille_reconnue({pose(1, 0, {800, 600})}, feuille), (Cases{{1, 0}}));
        QCOMPARE(repartition::grille_reconnue({pose(2, 0, {800, 600}), pose(2, 1, {800, 600})}, feuille),
                 (Cases{{2, 0}, {2, 1}}));
        // One moved by hand, two in one cell, an image laid by hand, or more images than cells: no grid.
        QVERIFY(!repartition::grille_reconnue({trois[0], trois[1].translated(4, 0), trois[2]}, feuille));
        QVERIFY(!repartition::grille_reconnue({trois[0], trois[0]}, feuille));
        QVERIFY(!repartition::grille_reconnue({QRectF(20, 20, 256, 192)}, feuille));
        QVERIFY(!repartition::grille_reconnue({}, feuille));
        QList<QRectF> dix;
        for (int k = 0; k < 10; ++k)
            dix << pose(9, k % 9, {800, 600});
        QVERIFY(!repartition::grille_reconnue(dix, feuille));
    }

    void feuilles_videes_et_retrait()
    {
        const QList<bool> remplies = {true, false, true, true, true};
        const QList<bool> avant = {true, true, true, false, true};
        const QList<bool> apres = {true, false, false, false, false};
        // Page 2 was never filled by a spreading; page 4 was already empty.
        QCOMPARE(repartition::feuilles_videes(remplies, avant, apres), (QList<int>{2, 4}));
        // A sheet added by this spreading is not in the lists taken before it.
        QCOMPARE(repartition::feuilles_videes(remplies, avant, apres + QList<bool>{true}), (QList<int>{2, 4}));
        QCOMPARE(feuilles::apres_retrait(1, {2, 4}), std::optional<int>(1));
        QCOMPARE(feuilles::apres_retrait(3, {2, 4}), std::optional<int>(2));
        QCOMPARE(feuilles::apres_retrait(5, {2, 4}), std::optional<int>(3));
        QCOMPARE(feuilles::apres_retrait(4, {2, 4}), std::nullopt);
    }

    // ---- Spreading, then formats and orientations ----

    void puis_formats_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QStringList>("pas");
        QTest::addColumn<QList<int>>("feuilles");
        const QStringList annulations = {"annuler", "annuler", "annuler", "retablir", "retablir", "retablir"};
        QTest::newRow("60 photos, 4 par feuille, Paysage, 6 par feuille")
            << 60 << QStringList{"R4", "paysage", "R6"} + annulations
            << QList<int>{15, 15, 10, 15, 15, 1, 15, 15, 10};
        QTest::newRow("9 par feuille, Paysage, A5, 100 × 150 mm")
            << 20 << QStringList{"R9", "paysage", "A5", "mm 100 150", "annuler", "annuler", "retablir"}
            << QList<int>{3, 3, 3, 3, 3, 3, 3};
        // The order of the images survives the orientation, either way.
        QTest::newRow("6, Paysage, 6 again, Portrait, 2")
            << 9 << QStringList{"R6", "paysage", "R6", "portrait", "R2", "annuler", "annuler", "annuler"}
            << QList<int>{2, 2, 2, 2, 5, 2, 2, 2};
        QTest::newRow("100 × 150 mm on several sheets, Paysage, A4, 1")
            << 7 << QStringList{"mm 100 150", "R2", "paysage", "A4", "R1", "annuler", "annuler"}
            << QList<int>{1, 4, 4, 4, 7, 4, 4};
        QTest::newRow("A5 Paysage, 4, Portrait, 1, 9")
            << 10 << QStringList{"A5", "paysage", "R4", "portrait", "R1", "R9", "annuler", "annuler", "retablir"}
            << QList<int>{1, 1, 3, 3, 10, 2, 10, 3, 10};
    }
    void puis_formats()
    {
        QFETCH(int, images);
        QFETCH(QStringList, pas);
        QFETCH(QList<int>, feuilles);
        QCOMPARE(pas.size(), feuilles.size());
        PrintEditorDialog a(petites_photos(images));
        // Each image by its original, in load order (the last loaded lies on top).
        QHash<qint64, int> rang_image;
        const QList<ResizablePixmapItem *> cascade = a._items();
        for (int k = 0; k < cascade.size(); ++k)
            rang_image.insert(cascade[k]->original.cle(), images - 1 - k);

        // What each action left, as the history goes back and forth over it.
        struct Etat {
            int par_feuille = 0; // 0: the cascade, laid by nobody
            QSizeF debout{595, 842};
            bool portrait = true;
        };
        QList<Etat> passe, futur;
        Etat etat;
        for (int k = 0; k < pas.size(); ++k) {
            const QString &p = pas[k];
            QVERIFY2(faire(a, p, this), qPrintable(p));
            if (p == "annuler") {
                futur << etat;
                etat = passe.takeLast();
            } else if (p == "retablir") {
                passe << etat;
                etat = futur.takeLast();
            } else if (p.startsWith('R') && p.mid(1).toInt() == etat.par_feuille) {
                // The grid already stands, laid out again for the sheet: nothing moves, no undo point.
            } else {
                passe << etat;
                futur.clear();
                const QStringList mots = p.split(' ');
                if (p.startsWith('R'))
                    etat.par_feuille = p.mid(1).toInt();
                else if (p == "paysage" || p == "portrait")
                    etat.portrait = p == "portrait";
                else if (p == "A4")
                    etat.debout = {595, 842};
                else if (p == "A5")
                    etat.debout = {420, 595};
                else
                    etat.debout = {en_points(mots[1].toDouble()), en_points(mots[2].toDouble())};
            }
            const QSizeF attendue = etat.portrait ? etat.debout : etat.debout.transposed();
            const QString ou = QString("après « %1 » (pas %2)").arg(p).arg(k + 1);
            QVERIFY2(a.papers.size() == feuilles[k],
                     qPrintable(ou + QString(" : %1 feuilles").arg(a.papers.size())));
            for (const PaperItem *f : a.papers)
                QVERIFY2(std::abs(f->rect().width() - attendue.width()) < 0.01
                             && std::abs(f->rect().height() - attendue.height()) < 0.01,
                         qPrintable(ou));
            if (etat.par_feuille == 0)
                continue;
            // Image i in cell i % n of sheet i / n: fitted to the new sheet, in the order laid.
            for (ResizablePixmapItem *e : a._items()) {
                const int i = rang_image.value(e->original.cle(), -1);
                QVERIFY2(i >= 0, qPrintable(ou));
                const QRectF cadre = repartition::cellule(a._sheet_rect(i / etat.par_feuille), etat.par_feuille,
                                                          i % etat.par_feuille);
                QVERIFY2(dans_sa_cellule(e, cadre), qPrintable(ou + QString(" : image %1").arg(i)));
            }
            // The pages as printed: every image whole on its page, none cut, none on two.
            const QList<ecriture_pdf::Page> imprimees = pages_pdf::depuis_la_scene(*a.scene, rects(a));
            int posees = 0;
            for (const ecriture_pdf::Page &page : imprimees) {
                for (const ecriture_pdf::Element &e : page.elements)
                    QVERIFY2(QRectF(QPointF(0, 0), page.taille).adjusted(-0.01, -0.01, 0.01, 0.01).contains(e.place),
                             qPrintable(ou));
                QVERIFY2(!page.elements.isEmpty(), qPrintable(ou + " : une page blanche"));
                posees += int(page.elements.size());
            }
            QCOMPARE(posees, images);
        }
    }

    void grille_retouchee_a_la_main()
    {
        PrintEditorDialog a(petites_photos(4));
        a._repartir(4);
        QList<ResizablePixmapItem *> grille = a._a_repartir();
        QCOMPARE(grille.size(), 4);
        // The second image, moved by hand, leaves the grid: the others are laid out again,
        // it keeps its size and the place of its centre on the sheet.
        ResizablePixmapItem *deplacee = grille[1];
        deplacee->moveBy(-40, 30);
        const QSizeF taille = deplacee->rect.size();
        const QPointF centre = rect_scene(deplacee).center();
        const QPointF fraction(centre.x() / 595, centre.y() / 842);
        a._toggle_orientation();
        QCOMPARE(deplacee->rect.size(), taille);
        QVERIFY((rect_scene(deplacee).center() - QPointF(fraction.x() * 842, fraction.y() * 595)).manhattanLength() < 0.01);
        QVERIFY(!deplacee->repartie);
        for (int k : {0, 2, 3})
            QVERIFY(dans_sa_cellule(grille[k], repartition::cellule(a._sheet_rect(0), 4, k)));
        // The page of a grid pasted elsewhere is a grid too.
        a.copier_feuille(0);
        quand_modal<QInputDialog>(this, [](QInputDialog *boite) {
            boite->setTextValue("Avant la page 2");
            boite->accept();
        });
        a.coller_feuille();
        QCOMPARE(a.papers.size(), 2);
        a._toggle_orientation();
        for (int f : {0, 1})
            for (ResizablePixmapItem *e : a._elements_de_page(f))
                if (e->original != deplacee->original)
                    QVERIFY(dans_sa_cellule(e, repartition::cellule(a._sheet_rect(f), 4, e->repartie.value().rang)));
    }

    void rouverte_depuis_son_fichier()
    {
        // The layout file keeps no cells: the grids of a layout read back are found by their place.
        const QList<QPixmap> images = petites_photos(7);
        QList<QRgb> couleurs;
        for (const QPixmap &p : images)
            couleurs << p.toImage().pixel(0, 0);
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath("grille.velinor");
        {
            PrintEditorDialog a(images);
            a._repartir(4);
            QCOMPARE(a.papers.size(), 2);
            QVERIFY(a.enregistrer_sous(chemin));
        }
        const std::unique_ptr<PrintEditorDialog> b = fichier_velinor::ouvrir(chemin, nullptr);
        QVERIFY(b);
        QCOMPARE(b->papers.size(), 2);
        auto en_ordre = [&](const PrintEditorDialog &atelier, int par_feuille) {
            for (ResizablePixmapItem *e : atelier._items()) {
                const int i = int(couleurs.indexOf(e->original.image().pixel(0, 0)));
                const QRectF cadre = repartition::cellule(atelier._sheet_rect(i / par_feuille), par_feuille,
                                                          i % par_feuille);
                if (i < 0 || !dans_sa_cellule(e, cadre))
                    return false;
            }
            return true;
        };
        QVERIFY(faire(*b, "paysage", this));
        QVERIFY(en_ordre(*b, 4));
        QVERIFY(faire(*b, "A5", this));
        QVERIFY(en_ordre(*b, 4));
        // Its sheets were filled by a spreading: one that empties them takes them out.
        QVERIFY(faire(*b, "R1", this));
        QCOMPARE(b->papers.size(), 7);
        QVERIFY(faire(*b, "R9", this));
        QCOMPARE(b->papers.size(), 1);
        QVERIFY(en_ordre(*b, 9));
    }

    void annuler_remontre_les_feuilles()
    {
        PrintEditorDialog a(petites_photos(12));
        a.resize(900, 700);
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        a._repartir(1);
        QVERIFY(faire(a, "paysage", this));
        QVERIFY(faire(a, "A5", this));
        auto en_vue = [&a] {
            const QRect rangee = a.view->mapFromScene(a._sheets_rect()).boundingRect();
            return a.view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(rangee);
        };
        QVERIFY(en_vue());
        // Close up on a corner of the last sheet, then back over the format change.
        a.zoom_spin()->setValue(400);
        a.view->centerOn(a._sheet_rect(11).bottomRight());
        QVERIFY(!en_vue());
        QVERIFY(faire(a, "annuler", this));
        QCOMPARE(a.nom_format(), QString("A4"));
        QVERIFY(en_vue());
        a.zoom_spin()->setValue(300);
        QVERIFY(faire(a, "retablir", this));
        QCOMPARE(a.nom_format(), QString("A5"));
        QVERIFY(en_vue());
        // Undoing a move leaves the sheets where they are, and the view as the user set it.
        a.zoom_spin()->setValue(250);
        a.view->centerOn(a._sheet_rect(3).center());
        a._items().first()->moveBy(10, 0);
        const QTransform zoom = a.view->transform();
        const QPointF vise = a.view->mapToScene(a.view->viewport()->rect().center());
        QVERIFY(faire(a, "annuler", this));
        QCOMPARE(a.view->transform(), zoom);
        QVERIFY((a.view->mapToScene(a.view->viewport()->rect().center()) - vise).manhattanLength() < 2);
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
