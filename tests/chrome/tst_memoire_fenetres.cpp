/*
 * Tests window memory. _fiche reads and checks the record stored under CLE and a window name, and
 * _geometrie fits a remembered rectangle onto the available screen areas. retenir applies a record
 * to a window and writes a new one when the window hides. init runs before each test function and
 * clears the config file, so records set by one test do not carry into the next. fenetre_cadree
 * gives each test a dialog with the program's own frame and title bar, and the maximise tests rely
 * on that title bar.
 */
#include "app/config.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace memoire_fenetres;

namespace {

QDialog *fenetre_cadree()
{
    auto *d = new QDialog;
    auto *colonne = new QVBoxLayout(d);
    colonne->addWidget(new QLabel(QStringLiteral("contenu")));
    d->resize(420, 300);
    // poser_cadre supplies the title bar and root layout that barre_titre::pieces exposes in
    // ferme_agrandie_rouvre_agrandie.
    barre_titre::poser_cadre(d);
    return d;
}

void poser_fiche(const char *nom, const char *json)
{
    // Writes the record directly into the config under CLE and the name. Malformed JSON would make
    // parse throw.
    config::modifier([&](config::Json &r) { r[CLE][nom] = config::Json::parse(json); });
}

} // namespace

class TstMemoireFenetres : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

private slots:
    void init()
    {
        qputenv("HOME", maison_.path().toLocal8Bit());
        QFile::remove(config::chemin_config());
        config::recharger();
    }

    // Numeric strings are accepted and decimals are truncated, so 7.9 becomes 7, and a max of 0
    // reads as false. A width of 40 or a height of 49 is rejected, as is a missing field,
    // non-numeric text or a value that is not an object.
    void fiche_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valide");
        QTest::addColumn<QRect>("geometrie");
        QTest::addColumn<bool>("max");
        QTest::newRow("complète") << R"({"x":10,"y":20,"l":640,"h":480,"max":true})" << true
                                  << QRect(10, 20, 640, 480) << true;
        QTest::newRow("max absent") << R"({"x":-5,"y":0,"l":300,"h":200})" << true
                                    << QRect(-5, 0, 300, 200) << false;
        QTest::newRow("nombres en texte et décimaux") << R"({"x":"12","y":7.9,"l":"300","h":200,"max":0})"
                                                      << true << QRect(12, 7, 300, 200) << false;
        QTest::newRow("largeur 40") << R"({"x":10,"y":20,"l":40,"h":480})" << false << QRect() << false;
        QTest::newRow("hauteur 49") << R"({"x":10,"y":20,"l":400,"h":49})" << false << QRect() << false;
        QTest::newRow("champ manquant") << R"({"x":10,"l":400,"h":300})" << false << QRect() << false;
        QTest::newRow("texte non numérique") << R"({"x":"gauche","y":0,"l":400,"h":300})" << false
                                             << QRect() << false;
        QTest::newRow("pas un objet") << R"([1,2,3,4])" << false << QRect() << false;
    }

    void fiche()
    {
        QFETCH(QString, json);
        QFETCH(bool, valide);
        QFETCH(QRect, geometrie);
        QFETCH(bool, max);
        poser_fiche("essai", json.toUtf8().constData());
        const std::optional<Fiche> f = _fiche(QStringLiteral("essai"));
        QCOMPARE(f.has_value(), valide);
        if (f) {
            QCOMPARE(f->geometrie, geometrie);
            QCOMPARE(f->max, max);
        }
        QVERIFY(!_fiche(QStringLiteral("inconnue")));
    }

    // Every row uses the current rectangle (300,200,520,420) and the primary area 1920x1040. A
    // record that is not placed on any screen takes the current position with its size clamped to
    // the primary area, so 2500x1400 becomes 1920x1040. If only 100 pixels of the top band are on
    // a screen, the current position is used, while 120 pixels are enough to keep the record. A
    // band above the screen also falls back. When a second screen is present, the first area
    // showing the band wins, so the record at x 1800 keeps its position and its height is clipped
    // to 1040.
    void geometrie_data()
    {
        QTest::addColumn<QRect>("memoire");
        QTest::addColumn<QList<QRect>>("zones");
        QTest::addColumn<QRect>("attendu");
        const QRect principal(0, 0, 1920, 1040);
        const QRect actuelle(300, 200, 520, 420);
        Q_UNUSED(actuelle);
        QTest::newRow("sur l'écran") << QRect(100, 50, 800, 600) << QList<QRect>{principal}
                                     << QRect(100, 50, 800, 600);
        QTest::newRow("3000 de large sur 1920") << QRect(0, 0, 3000, 900) << QList<QRect>{principal}
                                                << QRect(0, 0, 1920, 900);
        QTest::newRow("second écran présent")
            << QRect(2000, 100, 900, 700) << QList<QRect>{principal, QRect(1920, 0, 1280, 1024)}
            << QRect(2000, 100, 900, 700);
        QTest::newRow("second écran débranché")
            << QRect(2000, 100, 2500, 1400) << QList<QRect>{principal} << QRect(300, 200, 1920, 1040);
        QTest::newRow("100 pixels de la bande seulement")
            << QRect(1820, 100, 800, 600) << QList<QRect>{principal} << QRect(300, 200, 800, 600);
        QTest::newRow("120 pixels suffisent") << QRect(1800, 100, 800, 600) << QList<QRect>{principal}
                                              << QRect(1800, 100, 800, 600);
        QTest::newRow("bande au-dessus de l'écran")
            << QRect(100, -130, 800, 600) << QList<QRect>{principal} << QRect(300, 200, 800, 600);
        QTest::newRow("premier écran qui montre la bande")
            << QRect(1800, 0, 800, 1200) << QList<QRect>{principal, QRect(1920, 0, 700, 1000)}
            << QRect(1800, 0, 800, 1040);
    }

    void geometrie()
    {
        QFETCH(QRect, memoire);
        QFETCH(QList<QRect>, zones);
        QFETCH(QRect, attendu);
        QCOMPARE(_geometrie(memoire, QRect(300, 200, 520, 420), zones, QRect(0, 0, 1920, 1040)), attendu);
    }

    void appliquer_et_ecrire()
    {
        const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog *d = fenetre_cadree();
        // With no record for aide, retenir returns false.
        QVERIFY(!retenir(d, QStringLiteral("aide")));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->hide(); // the first hide writes the first record
        // The file is removed but the config is not reloaded, so the record stays in memory; that
        // is why retenir succeeds below, and the missing file then shows whether hiding writes
        // again.
        QVERIFY(QFile::remove(config::chemin_config()));
        delete d;
        d = fenetre_cadree();
        QVERIFY(retenir(d, QStringLiteral("aide")));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->hide(); // opened and closed without a move: nothing written
        QVERIFY(!QFile::exists(config::chemin_config()));
        delete d;

        // The record is offset from the origin of the available area so it lies well on screen and
        // _geometrie leaves it unchanged.
        const QRect voulu(ecran.x() + 40, ecran.y() + 30, 460, 320);
        poser_fiche("aide", QStringLiteral(R"({"x":%1,"y":%2,"l":460,"h":320,"max":false})")
                                .arg(voulu.x())
                                .arg(voulu.y())
                                .toUtf8()
                                .constData());
        d = fenetre_cadree();
        QVERIFY(retenir(d, QStringLiteral("aide")));
        // retenir applies the geometry at once, before the dialog is shown.
        QCOMPARE(d->geometry(), voulu);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->move(voulu.topLeft() + QPoint(15, 5));
        d->hide();
        QVERIFY(QFile::exists(config::chemin_config()));
        config::recharger();
        // The reload reads back what was written to disk, not the copy still held in memory.
        const std::optional<Fiche> relue = _fiche(QStringLiteral("aide"));
        QVERIFY(relue);
        QCOMPARE(relue->geometrie, QRect(voulu.topLeft() + QPoint(15, 5), voulu.size()));
        QVERIFY(!relue->max);
        delete d;
    }

    void ferme_agrandie_rouvre_agrandie()
    {
        const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normale(ecran.x() + 20, ecran.y() + 20, 400, 300);
        QDialog *d = fenetre_cadree();
        d->setGeometry(normale);
        // The return value is ignored because no atelier record exists yet after init.
        retenir(d, QStringLiteral("atelier"));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // Maximising goes through the frame's own title bar button.
        barre_titre::pieces(d)->_barre_titre->basculer();
        QTRY_VERIFY(d->isMaximized());
        d->hide();
        delete d;
        const std::optional<Fiche> f = _fiche(QStringLiteral("atelier"));
        QVERIFY(f);
        QVERIFY(f->max);
        // The record keeps the normal geometry together with the max flag, so reopening can
        // maximise the window and still restore it to normale afterwards.
        QCOMPARE(f->geometrie, normale); // the geometry before maximising

        d = fenetre_cadree();
        QVERIFY(retenir(d, QStringLiteral("atelier")));
        d->show();
        QTRY_VERIFY(d->isMaximized());
        const barre_titre::PiecesCadre *p = barre_titre::pieces(d);
        QCOMPARE(p->_racine->contentsMargins(), QMargins()); // through the title bar: no ring
        p->_barre_titre->basculer();
        QTRY_COMPARE(d->geometry(), normale);
        delete d;
    }
};

QTEST_MAIN(TstMemoireFenetres)
#include "tst_memoire_fenetres.moc"
