#include "app/config.h"
#include "chrome/attente.h"
#include "chrome/barre_titre.h"
#include "chrome/image_attente.h"
#include "home/main_window.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QPixmap uni(const QColor &couleur)
{
    QPixmap p(100, 100);
    p.fill(couleur);
    return p;
}

} // namespace

class TstAttente : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

private slots:
    void initTestCase()
    {
        // The windows remember their place in the settings: never in the real ones.
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
    }

    void images()
    {
        const QList<QPixmap> &images = image_attente::images_attente();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0].size(), QSize(374, 426));
        QCOMPARE(images[1].size(), QSize(408, 285));
        QVERIFY(images[0].hasAlphaChannel());
        // Transparent corners, soft shadow below the drawing, the same list every time.
        const QImage presse = images[0].toImage();
        QCOMPARE(qAlpha(presse.pixel(0, 0)), 0);
        QCOMPARE(&image_attente::images_attente(), &images);
    }

    void position_data()
    {
        QTest::addColumn<qint64>("t");
        QTest::addColumn<int>("courante");
        QTest::addColumn<int>("suivante");
        QTest::addColumn<double>("progres");
        QTest::newRow("début") << qint64(0) << 0 << 1 << 0.0;
        QTest::newRow("fin de la pause") << qint64(1999) << 0 << 1 << 0.0;
        QTest::newRow("mi-fondu") << qint64(2450) << 0 << 1 << 0.5;
        QTest::newRow("traceur seul") << qint64(2900) << 1 << 0 << 0.0;
        QTest::newRow("retour à la presse") << qint64(5350) << 1 << 0 << 0.5;
        QTest::newRow("boucle") << qint64(5800 + 2450) << 0 << 1 << 0.5;
    }

    void position()
    {
        QFETCH(qint64, t);
        QFETCH(int, courante);
        QFETCH(int, suivante);
        QFETCH(double, progres);
        const FonduAttente::Position p = FonduAttente::position(t, 2);
        QCOMPARE(p.courante, courante);
        QCOMPARE(p.suivante, suivante);
        QCOMPARE(p.progres, progres);
    }

    void fondu_peint_a_mi_course()
    {
        FonduAttente fondu({uni(Qt::red), uni(Qt::blue)}, nullptr);
        fondu.resize(200, 100);
        fondu.demarrer();
        QVERIFY(fondu.anime());
        QCOMPARE(fondu.prets().first().deviceIndependentSize(), QSizeF(100, 100));
        const auto peint_a = [&](qint64 t) {
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            fondu.peindre(painter, t);
            painter.end();
            return image;
        };
        // At 2.45 s the press and the plotter are drawn at half opacity each.
        QImage sur_noir(200, 100, QImage::Format_RGB32);
        sur_noir.fill(Qt::black);
        {
            QPainter painter(&sur_noir);
            fondu.peindre(painter, 2450);
        }
        const QColor mi = sur_noir.pixelColor(100, 50);
        QVERIFY2(qAbs(mi.red() - 64) <= 3 && qAbs(mi.blue() - 128) <= 3, qPrintable(mi.name(QColor::HexArgb)));
        QCOMPARE(peint_a(1000).pixelColor(100, 50), QColor(Qt::red));
        QCOMPARE(peint_a(3000).pixelColor(100, 50), QColor(Qt::blue));
        // Centred: the 100-pixel picture leaves 50 pixels each side.
        QCOMPARE(peint_a(1000).pixelColor(49, 50).alpha(), 0);
        fondu.arreter();
        QVERIFY(!fondu.anime());

        FonduAttente seul({uni(Qt::red)}, nullptr);
        seul.resize(100, 100);
        seul.demarrer();
        QVERIFY(!seul.anime()); // one picture stands still
    }

    void fondu_sur_ecran_agrandi()
    {
        FonduAttente fondu({uni(Qt::red).scaled(300, 200)}, nullptr);
        fondu.resize(150, 150);
        fondu.demarrer();
        const qreal ratio = fondu.devicePixelRatioF();
        QCOMPARE(fondu.prets().first().devicePixelRatio(), ratio);
        QCOMPARE(fondu.prets().first().deviceIndependentSize(), QSizeF(150, 100));
    }

    void court_chargement_rien_ne_se_montre()
    {
        QWidget fenetre;
        fenetre.resize(600, 500);
        LoadingOverlay voile(&fenetre);
        fenetre.show();
        voile.start();
        QVERIFY(voile.en_attente());
        QTest::qWait(100);
        voile.stop();
        QVERIFY(!voile.en_attente()); // the grace timer can no longer fire
        QVERIFY(!voile.isVisible());
    }

    void long_chargement_messages()
    {
        QWidget fenetre;
        fenetre.resize(600, 500);
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *bouton = new QPushButton(QStringLiteral("dessous"));
        colonne->addWidget(bouton);
        LoadingOverlay voile(&fenetre);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

        QElapsedTimer montre;
        montre.start();
        voile.start();
        QTRY_VERIFY(voile.isVisible());
        const qint64 apparu = montre.elapsed();
        QVERIFY2(apparu >= LoadingOverlay::DELAI_GRACE, qPrintable(QString::number(apparu)));
        QCOMPARE(voile.geometry(), fenetre.rect());
        QCOMPARE(voile.carte()->geometry(), QRect(110, 60, 380, 380));
        QCOMPARE(voile.message()->text(), QStringLiteral("Ça vient…"));
        QCOMPARE(voile.indice()->text(), QStringLiteral("Conversion du document…"));
        QVERIFY(voile.fondu()->anime());

        // A click on the veil does not reach the button under it.
        QSignalSpy clics(bouton, &QPushButton::clicked);
        QTest::mouseClick(&voile, Qt::LeftButton, {}, bouton->geometry().center());
        QCOMPARE(clics.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(voile.message()->text(), QStringLiteral("Patience…"), 3000);
        const qint64 deuxieme = montre.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(voile.message()->text(), QStringLiteral("On y est presque"), 3000);
        const qint64 troisieme = montre.elapsed();
        QVERIFY2(deuxieme >= 1500 && troisieme - deuxieme >= 1100,
                 qPrintable(QStringLiteral("%1 %2").arg(deuxieme).arg(troisieme)));

        voile.stop();
        QVERIFY(!voile.isVisible());
        QVERIFY(!voile.fondu()->anime());
        // Shown again: from the first message.
        voile.start();
        QTRY_VERIFY(voile.isVisible());
        QCOMPARE(voile.message()->text(), QStringLiteral("Ça vient…"));
    }

    void accueil_demarre_et_arrete_le_voile()
    {
        MainWindow accueil;
        accueil.show();
        auto *voile = accueil.findChild<LoadingOverlay *>();
        QVERIFY(voile);
        QCOMPARE(voile->parentWidget(), barre_titre::contenu(&accueil));
        QTimer fermeur;
        connect(&fermeur, &QTimer::timeout, [] {
            if (auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                boite->accept();
        });
        fermeur.start(20);
        QSignalSpy fin(&accueil, &MainWindow::chargement_termine);
        accueil.run_with_paths({QStringLiteral("/nulle/part/absent.png")});
        QVERIFY(voile->en_attente());
        QVERIFY(fin.wait(20000));
        QVERIFY(!voile->en_attente());
        QVERIFY(!voile->isVisible());
    }

    void atelier_ajout_long()
    {
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("photo.png"));
        QImage(20, 20, QImage::Format_RGB32).save(chemin);
        PrintEditorDialog atelier({});
        // A slow reader on the load thread: the overlay must come, speak, and go.
        atelier.set_chargeur([](const QString &) {
            QThread::msleep(1900);
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            return QList<QImage>{image};
        });
        atelier.show();
        // The path as the add dialog or a drop hands it over.
        QTimer::singleShot(0, &atelier, [&] { atelier.ajouter_chemins({chemin}); });
        QTRY_VERIFY(atelier.findChild<LoadingOverlay *>());
        auto *voile = atelier.findChild<LoadingOverlay *>();
        QCOMPARE(voile->parentWidget(), barre_titre::contenu(&atelier));
        QTRY_VERIFY_WITH_TIMEOUT(voile->isVisible(), 3000);
        QCOMPARE(voile->message()->text(), QStringLiteral("Ça vient…"));
        QTRY_COMPARE_WITH_TIMEOUT(voile->message()->text(), QStringLiteral("Patience…"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!voile->isVisible(), 10000);
        QCOMPARE(atelier.papers.size(), 2);
    }
};

QTEST_MAIN(TstAttente)
#include "tst_attente.moc"
