#include "support/pilote.h"

#include "app/config.h"
#include "chrome/barres_boutons.h"
#include "chrome/boites_bouton.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

using barres::Json;

namespace nlohmann {
// Readable QCOMPARE failures.
inline char *toString(const ordered_json &valeur)
{
    return qstrdup(valeur.dump().c_str());
}
} // namespace nlohmann

namespace {

/// JSON written with single quotes, which keeps the test tables readable.
Json j(std::string texte)
{
    std::replace(texte.begin(), texte.end(), '\'', '"');
    return Json::parse(texte);
}

/// Two bars of one group in a shown window, with a record of every save.
struct Banc {
    QWidget fenetre;
    QList<Json> sauvegardes;
    GroupeBarres *groupe;
    BarreBoutons *haut;
    BarreBoutons *bas;

    Banc()
    {
        groupe = new GroupeBarres(&fenetre, [this](const Json &r) { sauvegardes << r; });
        auto *colonne = new QVBoxLayout(&fenetre);
        colonne->setContentsMargins(0, 0, 0, 0);
        colonne->setSpacing(0);
        haut = barre("haut");
        bas = barre("bas");
        colonne->addWidget(haut);
        colonne->addWidget(bas);
        colonne->addStretch();
        fenetre.resize(500, 300);
    }

    BarreBoutons *barre(const char *nom)
    {
        auto *b = new BarreBoutons(QString::fromLatin1(nom), groupe);
        b->layout_h->setContentsMargins(12, 8, 12, 8);
        b->layout_h->setSpacing(8);
        return b;
    }

    QPushButton *bouton(BarreBoutons *barre, const QString &nom)
    {
        auto *b = new QPushButton(nom.toUpper());
        b->setFixedWidth(50);
        groupe->rendre_deplacable(b, nom);
        barre->layout_h->addWidget(b);
        return b;
    }

    /// haut: a b | c d (| is the stretch); bas: e f.
    void garnir()
    {
        bouton(haut, "a");
        bouton(haut, "b");
        haut->layout_h->addStretch();
        bouton(haut, "c");
        bouton(haut, "d");
        bouton(bas, "e");
        bouton(bas, "f");
    }

    bool montrer()
    {
        fenetre.show();
        return QTest::qWaitForWindowExposed(&fenetre);
    }

    static QStringList ordre(BarreBoutons *barre)
    {
        QStringList noms;
        for (int i = 0; i < barre->layout_h->count(); ++i) {
            QLayoutItem *item = barre->layout_h->itemAt(i);
            noms << (item->widget() ? item->widget()->objectName() : QStringLiteral("|"));
        }
        return noms;
    }
};

std::unique_ptr<QMimeData> charge(const QString &nom)
{
    auto donnees = std::make_unique<QMimeData>();
    donnees->setData(barres::MIME_BOUTON, nom.toUtf8());
    return donnees;
}

/// Hovers over `barre` at x, then drops there; the line seen while hovering is returned.
std::optional<int> deposer(BarreBoutons *barre, const QMimeData *donnees, int x)
{
    const QPoint p(x, barre->height() / 2);
    QDragEnterEvent entree(p, Qt::MoveAction, donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(barre, &entree);
    QDragMoveEvent mouvement(p, Qt::MoveAction, donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(barre, &mouvement);
    const std::optional<int> ligne = barre->ligne();
    QDropEvent depot(QPointF(p), Qt::MoveAction, donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(barre, &depot);
    return ligne;
}

void souris(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton bouton,
            Qt::MouseButtons tenus)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), bouton, tenus, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

/// Catches the QDrag that a widget makes (it is its child) for a look at its payload.
class Espion : public QObject
{
public:
    QPointer<QObject> enfant;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            enfant = static_cast<QChildEvent *>(event)->child();
        return false;
    }
    QDrag *drag() const { return qobject_cast<QDrag *>(enfant.data()); }
};

QStringList textes(const QMenu &menu)
{
    QStringList liste;
    for (QAction *a : menu.actions())
        liste << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return liste;
}

QAction *action(const QMenu &menu, const QString &debut)
{
    for (QAction *a : menu.actions())
        if (a->text().startsWith(debut))
            return a;
    return nullptr;
}

/// Answers the next width question with `largeur` (none cancels it).
Pilote::Etape largeur(std::optional<int> valeur)
{
    return [valeur](QWidget *w) {
        auto *d = qobject_cast<QInputDialog *>(w);
        if (!d || d->windowTitle() != "Séparateur transparent")
            return false;
        if (!valeur) {
            QTimer::singleShot(0, d, &QDialog::reject);
            return true;
        }
        d->setIntValue(*valeur);
        QTimer::singleShot(0, d, &QDialog::accept);
        return true;
    };
}

/// Types `lignes` into the rename dialog (Shift+Enter between them), then Enter.
Pilote::Etape renommer(const QStringList &lignes)
{
    return [lignes](QWidget *w) {
        auto *boite = qobject_cast<BoiteRenommage *>(w);
        if (!boite)
            return false;
        ChampLibelle *champ = boite->champ();
        champ->selectAll();
        for (int i = 0; i < lignes.size(); ++i) {
            if (i > 0)
                QTest::keyClick(champ, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(champ, lignes[i]);
        }
        QTest::keyClick(champ, Qt::Key_Return);
        return true;
    };
}

} // namespace

class TstBarresBoutons : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void viser_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("ligne");
        // haut: a 12..62, b 70..120, stretch (index 2), c 380..430, d 438..488.
        QTest::newRow("avant le premier") << 20 << 0 << 8;
        QTest::newRow("entre a et b") << 50 << 1 << 66;
        QTest::newRow("droite de b") << 100 << 2 << 124;
        QTest::newRow("étirement, près de la gauche") << 200 << 2 << 124;
        QTest::newRow("étirement, distances égales") << 250 << 2 << 124;
        QTest::newRow("étirement, près de la droite") << 300 << 3 << 376;
        QTest::newRow("entre c et d") << 420 << 4 << 434;
        QTest::newRow("après le dernier") << 480 << 5 << 492;
    }

    void viser()
    {
        QFETCH(int, x);
        QFETCH(int, index);
        QFETCH(int, ligne);
        Banc banc;
        banc.garnir();
        QVERIFY(banc.montrer());
        QCOMPARE(banc.haut->width(), 500);
        QCOMPARE(banc.groupe->objet("a")->geometry().x(), 12);
        QCOMPARE(banc.groupe->objet("c")->geometry().x(), 380);
        QCOMPARE(banc.haut->_viser(x), (barres::Visee{index, ligne}));
    }

    void viser_barre_vide_et_objets_caches()
    {
        Banc banc;
        banc.garnir();
        QVERIFY(banc.montrer());
        auto *vide = banc.barre("vide");
        banc.fenetre.layout()->addWidget(vide);
        vide->show();
        QCOMPARE(vide->_viser(100), (barres::Visee{0, 12}));
        // A hidden object is no occupant: the drop goes right after a, before the hidden b.
        banc.groupe->objet("b")->hide();
        QCOMPARE(banc.haut->_viser(100), (barres::Visee{1, 66}));
    }

    void deplacer_vers_la_droite_dans_sa_barre()
    {
        Banc banc;
        banc.garnir();
        QVERIFY(banc.montrer());
        const auto donnees = charge("a");
        // The line shows between c and d; the button lands there, not one place further.
        QCOMPARE(deposer(banc.haut, donnees.get(), 420), std::optional<int>(434));
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"b", "|", "c", "a", "d"}));
        QVERIFY(!banc.haut->ligne());
        QCOMPARE(banc.sauvegardes.size(), 1);
        QCOMPARE(banc.sauvegardes.last()["barres"]["haut"],
                 j("[['b',0],['c',2],['a',3],['d',4]]"));
    }

    void depots_refuses()
    {
        Banc banc;
        banc.garnir();
        QVERIFY(banc.montrer());
        const auto inconnu = charge("zzz");
        deposer(banc.haut, inconnu.get(), 420);
        QMimeData texte;
        texte.setText("a");
        QDragEnterEvent entree(QPoint(100, 10), Qt::MoveAction, &texte, Qt::LeftButton,
                               Qt::NoModifier);
        QApplication::sendEvent(banc.haut, &entree);
        QVERIFY(!entree.isAccepted());
        QDropEvent depot(QPointF(100, 10), Qt::MoveAction, &texte, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(banc.haut, &depot);
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "b", "|", "c", "d"}));
        QVERIFY(banc.sauvegardes.isEmpty());
    }

    void le_ressort_ne_precede_jamais_le_zoom()
    {
        Banc banc;
        banc.bouton(banc.bas, "x");
        banc.bouton(banc.bas, "y");
        banc.bas->layout_h->addStretch();
        auto *loupe = new QLabel("🔍");
        auto *curseur = new QSlider(Qt::Horizontal);
        auto *champ = new QSpinBox;
        for (QWidget *w : {static_cast<QWidget *>(loupe), static_cast<QWidget *>(curseur),
                           static_cast<QWidget *>(champ)})
            banc.bas->layout_h->addWidget(w);
        banc.bouton(banc.bas, "z");
        banc.bas->coller_au_precedent({loupe, nullptr, curseur, champ});
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"x", "y", "", "", "", "|", "z"}));
        QVERIFY(banc.montrer());

        // Put back in front of the trio, the stretch leaves at the next rearrangement.
        QLayoutItem *ressort = banc.bas->layout_h->takeAt(5);
        banc.bas->layout_h->insertItem(2, ressort);
        banc.haut->inserer(banc.groupe->objet("y"), 0);
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"x", "", "", "", "|", "z"}));
        // With nothing before it, the trio stays where it is.
        banc.haut->inserer(banc.groupe->objet("x"), 0);
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"", "", "", "|", "z"}));
        banc.bas->inserer(banc.groupe->objet("x"), 0);
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"x", "", "", "", "|", "z"}));
    }

    void noms_des_separateurs()
    {
        Banc banc;
        banc.garnir();
        for (int i = 0; i < 3; ++i)
            banc.haut->inserer(banc.groupe->creer_separateur(10 + i), 1);
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "sep-3", "sep-2", "sep-1", "b", "|", "c", "d"}));
        banc.groupe->supprimer_separateur(banc.groupe->objet("sep-2"));
        QCOMPARE(banc.sauvegardes.size(), 1);
        QCOMPARE(banc.sauvegardes.last()["separateurs"], j("{'sep-1':10,'sep-3':12}"));
        Separateur *nouveau = banc.groupe->creer_separateur(7);
        QCOMPARE(nouveau->objectName(), QString("sep-2"));
        QCOMPARE(nouveau->width(), 7);
        // Buttons are not separators: asking to delete one does nothing.
        banc.groupe->supprimer_separateur(banc.groupe->objet("a"));
        QVERIFY(banc.groupe->objet("a"));
        QCOMPARE(banc.sauvegardes.size(), 1);
    }

    void appliquer_retablit_un_agencement()
    {
        Json enregistre;
        {
            Banc banc;
            banc.garnir();
            banc.groupe->figer_disposition_usine();
            banc.bas->inserer(banc.groupe->objet("d"), 1);
            banc.haut->inserer(banc.groupe->creer_separateur(25), 1);
            enregistre = banc.groupe->agencement();
            enregistre["libelles"] = j("{'b':'Bé\\nlong'}");
            enregistre["apparences"] = j("{'c':{'gras':true,'taille':14}}");
        }
        Banc banc;
        banc.garnir();
        banc.groupe->figer_disposition_usine();
        QVERIFY(banc.groupe->appliquer(enregistre));
        QCOMPARE(banc.groupe->agencement(), enregistre);
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "sep-1", "b", "|", "c"}));
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"e", "d", "f"}));
        QCOMPARE(qobject_cast<QPushButton *>(banc.groupe->objet("b"))->text(), QString("Bé\nlong"));
        QVERIFY(banc.groupe->objet("c")->styleSheet().contains("font-size: 14pt;"));
        QVERIFY(banc.sauvegardes.isEmpty());

        // Back to the factory order: separators go, labels and looks stay.
        banc.groupe->remettre_a_zero();
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "b", "|", "c", "d"}));
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"e", "f"}));
        QVERIFY(!banc.groupe->objet("sep-1"));
        QCOMPARE(qobject_cast<QPushButton *>(banc.groupe->objet("b"))->text(), QString("Bé\nlong"));
        QCOMPARE(banc.sauvegardes.size(), 1);
        QCOMPARE(banc.sauvegardes.last()["separateurs"], Json::object());
        QCOMPARE(banc.sauvegardes.last()["libelles"], enregistre["libelles"]);
    }

    void appliquer_un_agencement_perime()
    {
        Banc banc;
        banc.garnir();
        banc.groupe->figer_disposition_usine();
        // Written by an older version: no "f" yet, a "g" since removed, a separator placed nowhere.
        const Json perime = j("{"
                              "'barres': {'haut': [['d',0],['a',1],['b',2],['c',4]], 'bas': [['e',0],['g',1]]},"
                              "'separateurs': {'sep-1': 30},"
                              "'libelles': {'b': 'Nouveau', 'zz@x': 'perdu', 'f@un': 'Effe'},"
                              "'apparences': {'c': {'couleur': '#ff0000'}, 'inconnu': {'gras': true}, 'e': 3}"
                              "}");
        QVERIFY(banc.groupe->appliquer(perime));
        // What the record holds stays; the new "f" takes its factory place, after "e".
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"d", "a", "b", "|", "c"}));
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"e", "f"}));
        QVERIFY(!banc.groupe->objet("sep-1"));
        QCOMPARE(qobject_cast<QPushButton *>(banc.groupe->objet("b"))->text(), QString("Nouveau"));
        QCOMPARE(banc.groupe->objet("c")->styleSheet(),
                 barres::feuille_apparence(perime["apparences"]["c"]));
        const Json apres = banc.groupe->agencement();
        QCOMPARE(apres["libelles"], j("{'b':'Nouveau','f@un':'Effe'}"));
        QCOMPARE(apres["apparences"], j("{'c':{'couleur':'#ff0000'}}"));
        QCOMPARE(apres["separateurs"], Json::object());
        QVERIFY(banc.sauvegardes.isEmpty());

        // Malformed records change nothing at all.
        for (const char *texte : {"[]", "{'barres': []}", "{'libelles': {'b': 'X'}}"})
            QVERIFY(!banc.groupe->appliquer(j(texte)));
        QCOMPARE(qobject_cast<QPushButton *>(banc.groupe->objet("b"))->text(), QString("Nouveau"));
        // An object listed twice, or none of ours: the positions stay as they are.
        for (const char *texte :
             {"{'barres': {'haut': [['a',0],['a',1],['b',2],['c',3],['d',4]], 'bas': [['e',0],['f',1]]}}",
              "{'barres': {'haut': [['z',0]]}}"})
            QVERIFY(!banc.groupe->appliquer(j(texte)));
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"d", "a", "b", "|", "c"}));
        QCOMPARE(Banc::ordre(banc.bas), (QStringList{"e", "f"}));
    }

    void un_bouton_ajoute_prend_sa_place_d_usine_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("haut");
        QTest::addColumn<QStringList>("bas");
        // haut: a b | c d; bas: e f at the factory.
        QTest::newRow("après son voisin de gauche")
            << "{'barres': {'haut': [['d',0],['a',1],['c',3]], 'bas': [['e',0],['sep-1',1],['f',2]]},"
               "'separateurs': {'sep-1': 25}}"
            << QStringList{"d", "a", "b", "|", "c"} << QStringList{"e", "sep-1", "f"};
        QTest::newRow("le premier: avant son voisin de droite")
            << "{'barres': {'haut': [['b',0],['c',2],['d',3]], 'bas': [['f',0],['e',1]]}}"
            << QStringList{"a", "b", "|", "c", "d"} << QStringList{"f", "e"};
        QTest::newRow("son voisin a changé de barre")
            << "{'barres': {'haut': [['a',0],['b',1],['c',3],['d',4],['e',5]], 'bas': []}}"
            << QStringList{"a", "b", "|", "c", "d", "e", "f"} << QStringList{};
        // "c" touches "d", not "b": the stretch lies between them.
        QTest::newRow("deux nouveaux, de part et d'autre de l'espace")
            << "{'barres': {'haut': [['a',0],['b',1],['d',3]], 'bas': [['e',0]]}}"
            << QStringList{"a", "b", "|", "c", "d"} << QStringList{"e", "f"};
    }
    void un_bouton_ajoute_prend_sa_place_d_usine()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, haut);
        QFETCH(QStringList, bas);
        Banc banc;
        banc.garnir();
        banc.groupe->figer_disposition_usine();
        QVERIFY(banc.groupe->appliquer(j(record.toStdString())));
        QCOMPARE(Banc::ordre(banc.haut), haut);
        QCOMPARE(Banc::ordre(banc.bas), bas);
        QVERIFY(banc.sauvegardes.isEmpty());
    }

    void l_atelier_garde_un_agencement_sans_repartir()
    {
        // Written before "repartir" existed: "aide" moved down between "format" and
        // "orientation", a separator and a label of the user's.
        config::set_agencement_barres(j(
            "{'barres': {'haut': [['sep-1',0],['annuler',1],['retablir',2],['ajouter_document',3],"
            "['ajouter_pages',4],['recentrer',5],['options',6]],"
            "'bas': [['sauvegarder',0],['dupliquer',1],['format',2],['aide',3],['orientation',4],"
            "['imprimer',9],['quitter',10],['retour',11]]},"
            "'separateurs': {'sep-1': 33}, 'libelles': {'aide': 'Au secours'}, 'apparences': {}}"));
        PrintEditorDialog atelier({});
        auto noms = [](BarreBoutons *barre) {
            QStringList liste;
            for (int i = 0; i < barre->layout_h->count(); ++i) {
                QWidget *w = barre->layout_h->itemAt(i)->widget();
                liste << (w ? (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName())
                            : QStringLiteral("|"));
            }
            return liste;
        };
        QCOMPARE(noms(atelier.barre_haut()).mid(0, 3), (QStringList{"sep-1", "annuler", "retablir"}));
        QCOMPARE(noms(atelier.barre_bas()),
                 (QStringList{"sauvegarder", "dupliquer", "repartir", "format", "aide", "orientation", "QLabel",
                              "QSlider", "QSpinBox", "|", "imprimer", "quitter", "retour"}));
        QCOMPARE(atelier.findChild<QPushButton *>("aide")->text(), QString("Au secours"));
        QCOMPARE(atelier.groupe_barres()->agencement()["separateurs"], j("{'sep-1':33}"));
        config::set_agencement_barres(Json::object());
    }

    void feuille_apparence_data()
    {
        QTest::addColumn<QString>("apparence");
        QTest::addColumn<QString>("feuille");
        QTest::newRow("aucune") << "null" << "";
        QTest::newRow("vide") << "{}" << "";
        QTest::newRow("fond sombre")
            << "{'famille':' Arial ','gras':true,'italique':false,'taille':12,'couleur':' #ABCDEF ','fond':'#404040'}"
            << "QPushButton { font-family: \"Arial\"; font-size: 12pt; font-weight: bold; "
               "font-style: normal; color: #ABCDEF; background-color: #404040; } "
               "QPushButton:hover { background-color: #535353; } "
               "QPushButton:pressed { background-color: #353535; }";
        QTest::newRow("fond clair")
            << "{'famille':'','gras':false,'italique':true,'taille':9,'couleur':'#000000','fond':'#E0E0E0'}"
            << "QPushButton { font-size: 9pt; font-weight: normal; font-style: italic; "
               "color: #000000; background-color: #e0e0e0; } "
               "QPushButton:hover { background-color: #c8c8c8; } "
               "QPushButton:pressed { background-color: #afafaf; }";
        QTest::newRow("clarté 128, déjà claire")
            << "{'fond':'#808080'}"
            << "QPushButton { font-weight: normal; font-style: normal; background-color: #808080; } "
               "QPushButton:hover { background-color: #727272; } "
               "QPushButton:pressed { background-color: #646464; }";
        QTest::newRow("illisibles")
            << "{'taille':'grand','couleur':'pas une couleur','fond':'','gras':1}"
            << "QPushButton { font-weight: bold; font-style: normal; }";
        QTest::newRow("taille en texte") << "{'taille':'11'}"
                                         << "QPushButton { font-size: 11pt; font-weight: normal; "
                                            "font-style: normal; }";
    }

    void feuille_apparence()
    {
        QFETCH(QString, apparence);
        QFETCH(QString, feuille);
        QCOMPARE(barres::feuille_apparence(j(apparence.toStdString())), feuille);
    }

    void menus_contextuels()
    {
        Banc banc;
        banc.garnir();
        banc.haut->inserer(banc.groupe->creer_separateur(30), 1);
        QVERIFY(banc.montrer());
        auto centre = [&](const char *nom) {
            return banc.groupe->objet(nom)->geometry().center();
        };
        const QString retablir = "Rétablir la disposition d'origine";
        QCOMPARE(textes(*banc.haut->menu_pour(centre("sep-1"))),
                 (QStringList{"Modifier la largeur du séparateur  (30 px)…", "Supprimer ce séparateur",
                              "--", "Ajouter un séparateur transparent avant",
                              "Ajouter un séparateur transparent après", "--", retablir}));
        QCOMPARE(textes(*banc.haut->menu_pour(centre("b"))),
                 (QStringList{"Apparence du bouton…", "Renommer le bouton…", "--",
                              "Ajouter un séparateur transparent avant ce bouton",
                              "Ajouter un séparateur transparent après ce bouton", "--", retablir}));
        QCOMPARE(textes(*banc.haut->menu_pour(QPoint(250, 20))),
                 (QStringList{"Ajouter un séparateur transparent ici", "--", retablir}));

        Pilote pilote;
        pilote.puis(largeur(25)).puis(largeur(std::nullopt)).puis(largeur(64));
        action(*banc.haut->menu_pour(centre("b")), "Ajouter un séparateur transparent après")->trigger();
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "sep-1", "b", "sep-2", "|", "c", "d"}));
        QCOMPARE(banc.groupe->objet("sep-2")->width(), 25);
        QCOMPARE(banc.sauvegardes.size(), 1);
        // Cancelling the question creates nothing.
        action(*banc.haut->menu_pour(QPoint(300, 20)), "Ajouter un séparateur transparent ici")->trigger();
        QCOMPARE(banc.haut->layout_h->count(), 7);
        QCOMPARE(banc.sauvegardes.size(), 1);
        action(*banc.haut->menu_pour(centre("sep-1")), "Modifier la largeur")->trigger();
        QCOMPARE(banc.sauvegardes.last()["separateurs"]["sep-1"], 64);
        QVERIFY(pilote.fini());
        action(*banc.haut->menu_pour(centre("sep-1")), "Supprimer")->trigger();
        QCOMPARE(Banc::ordre(banc.haut), (QStringList{"a", "b", "sep-2", "|", "c", "d"}));
        QCOMPARE(banc.sauvegardes.size(), 3);
    }

    void bouton_desactive_ouvre_le_menu_de_sa_barre()
    {
        Banc banc;
        banc.garnir();
        QVERIFY(banc.montrer());
        QWidget *b = banc.groupe->objet("b");
        b->setEnabled(false);
        QStringList vu;
        QTimer::singleShot(50, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                vu = textes(*menu);
                menu->close();
            }
        });
        QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &clic);
        QVERIFY(clic.isAccepted());
        QCOMPARE(vu.value(0), QString("Apparence du bouton…"));
    }

    void glisser_entre_les_barres_de_l_atelier()
    {
        auto atelier = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
        atelier->show();
        QVERIFY(QTest::qWaitForWindowExposed(atelier.get()));
        // The factory arrangement: the zoom trio and the stretch hold positions 5 to 8 below.
        QCOMPARE(atelier->groupe_barres()->agencement(),
                 j("{'barres': {'haut': [['annuler',0],['retablir',1],['ajouter_document',2],"
                   "['ajouter_pages',3],['recentrer',4],['options',5],['aide',6]],"
                   "'bas': [['sauvegarder',0],['dupliquer',1],['repartir',2],['format',3],['orientation',4],"
                   "['imprimer',9],['quitter',10],['retour',11]]},"
                   "'separateurs': {}, 'libelles': {}, 'apparences': {}}"));
        // Enter in the zoom field must never click one of the bars' buttons.
        for (BarreBoutons *barre : atelier->groupe_barres()->barres())
            for (auto *b : barre->findChildren<QPushButton *>())
                QVERIFY(!b->autoDefault() && !b->isDefault());

        auto *aide = atelier->findChild<QPushButton *>("aide");
        // The click itself would open the modal help window; only the click matters here.
        QObject::disconnect(aide, &QPushButton::clicked, atelier.get(), nullptr);
        QSignalSpy clics(aide, &QPushButton::clicked);
        const QPoint centre = aide->rect().center();

        // A move shorter than the start-drag distance leaves an ordinary click.
        souris(aide, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        souris(aide, QEvent::MouseMove, centre + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        souris(aide, QEvent::MouseButtonRelease, centre + QPoint(1, 0), Qt::LeftButton, {});
        QCOMPARE(clics.size(), 1);
        QCOMPARE(config::get_agencement_barres(), Json::object());

        Espion espion;
        aide->installEventFilter(&espion);
        souris(aide, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        const int pas = QApplication::startDragDistance() + 1;
        souris(aide, QEvent::MouseMove, centre + QPoint(pas, 0), Qt::NoButton, Qt::LeftButton);
        QDrag *drag = espion.drag();
        QVERIFY(drag);
        QCOMPARE(drag->mimeData()->data(barres::MIME_BOUTON), QByteArray("aide"));
        QVERIFY(!aide->isDown());
        QCOMPARE(clics.size(), 1);
        // Every drag saves, wherever it ends.
        QCOMPARE(config::get_agencement_barres(), atelier->groupe_barres()->agencement());

        // The payload dropped on the bottom bar, between "format" and "orientation".
        BarreBoutons *bas = atelier->barre_bas();
        QWidget *format = atelier->findChild<QPushButton *>("format");
        QWidget *orientation = atelier->findChild<QPushButton *>("orientation");
        const int x = (format->geometry().right() + orientation->geometry().left()) / 2;
        QVERIFY(deposer(bas, drag->mimeData(), x));
        QCOMPARE(aide->parentWidget(), bas);
        QCOMPARE(bas->layout_h->indexOf(aide), 4);
        const Json record = config::get_agencement_barres();
        QCOMPARE(record["barres"]["bas"][4], j("['aide',4]"));
        QCOMPARE(record["barres"]["haut"].size(), 6u);
        QVERIFY(!bas->layout_h->itemAt(bas->layout_h->indexOf(atelier->zoom_slider()) - 2)->spacerItem());

        // Closing the workshop and starting again: the arrangement comes back from the file.
        atelier.reset();
        config::recharger();
        PrintEditorDialog suivant({});
        auto *aide2 = suivant.findChild<QPushButton *>("aide");
        QCOMPARE(aide2->parentWidget(), suivant.barre_bas());
        QCOMPARE(suivant.barre_bas()->layout_h->indexOf(aide2), 4);
        QCOMPARE(suivant.groupe_barres()->agencement(), record);
        suivant.groupe_barres()->remettre_a_zero();
        QCOMPARE(aide2->parentWidget(), suivant.barre_haut());
        config::set_agencement_barres(Json::object());
    }

    void deux_faces_du_bouton_orientation()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        auto *orientation = atelier.findChild<QPushButton *>("orientation");
        GroupeBarres *groupe = atelier.groupe_barres();
        const int hauteur = atelier.barre_bas()->height();

        Pilote pilote;
        pilote.puis(renommer({"Vers le paysage"})).puis(renommer({"Vers le", "portrait"}));
        groupe->renommer(orientation, &atelier);
        QCOMPARE(orientation->text(), QString("Vers le paysage"));
        atelier._toggle_orientation();
        QCOMPARE(orientation->text(), QString("⬓  Portrait"));
        groupe->renommer(orientation, &atelier);
        QCOMPARE(orientation->text(), QString("Vers le\nportrait"));
        QVERIFY(pilote.fini());
        // A two-line label makes the bar taller.
        QTRY_VERIFY(atelier.barre_bas()->height() > hauteur);
        atelier._toggle_orientation();
        QCOMPARE(orientation->text(), QString("Vers le paysage"));
        QCOMPARE(config::get_agencement_barres()["libelles"],
                 j("{'orientation@portrait':'Vers le paysage','orientation@paysage':'Vers le\\nportrait'}"));

        // An empty label gives the face its factory label back; the other face keeps its own.
        pilote.puis(renommer({"   "}));
        groupe->renommer(orientation, &atelier);
        QCOMPARE(orientation->text(), QString("⬒  Paysage"));
        atelier._toggle_orientation();
        QCOMPARE(orientation->text(), QString("Vers le\nportrait"));
        config::set_agencement_barres(Json::object());
    }
};

QTEST_MAIN(TstBarresBoutons)
#include "tst_barres_boutons.moc"
