// The program's file dialogs: Qt's own, as the program opens them, driven by a timer.

#include "app/config.h"
#include "chrome/boites_fichiers.h"
#include "support/dossiers.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Every test runs against racine_: initTestCase points the folders, HOME and the config at it, so
// the remembered dialog size goes into a temporary config.
class TstBoitesFichiers : public QObject
{
    Q_OBJECT

    QTemporaryDir racine_;

    /// Runs `geste` on the file dialog once it shows, then closes it.
    static void sur_la_boite(const std::function<void(QFileDialog *)> &geste)
    {
        // ouvrir and enregistrer block in a modal loop, so a 10 ms timer polls from inside that
        // loop for the active modal file dialog. It stops and deletes itself on the first hit, so
        // geste runs only once, and reject then makes the call return an empty string.
        auto *minuteur = new QTimer;
        QObject::connect(minuteur, &QTimer::timeout, [minuteur, geste] {
            auto *b = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!b)
                return;
            minuteur->stop();
            minuteur->deleteLater();
            geste(b);
            b->reject();
        });
        minuteur->start(10);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(racine_.isValid());
        isoler_dossiers(racine_.path());
        qputenv("HOME", QFile::encodeName(racine_.path()));
        // The reload comes after HOME is changed, so the config is read from the temporary home.
        config::recharger();
        // With a French default locale, the column texts are expected in French, such as Kio and
        // Dossier.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // With no remembered size, the default is 900x600 capped to the screen. A remembered size is
    // kept, except that 3000 wide on a 1920 screen becomes 1920.
    void taille_dans_l_ecran_data()
    {
        QTest::addColumn<QSize>("voulue");
        QTest::addColumn<QRect>("ecran");
        QTest::addColumn<QSize>("attendue");
        QTest::newRow("défaut, grand écran") << QSize() << QRect(0, 0, 1920, 1040) << QSize(900, 600);
        QTest::newRow("défaut, petit écran") << QSize() << QRect(0, 0, 800, 560) << QSize(800, 560);
        QTest::newRow("retenue") << QSize(1200, 700) << QRect(0, 0, 1920, 1040) << QSize(1200, 700);
        QTest::newRow("retenue plus grande que l'écran") << QSize(3000, 700) << QRect(0, 0, 1920, 1040)
                                                         << QSize(1920, 700);
    }
    void taille_dans_l_ecran()
    {
        QFETCH(QSize, voulue);
        QFETCH(QRect, ecran);
        QFETCH(QSize, attendue);
        QCOMPARE(boites_fichiers::taille_dans(voulue, ecran), attendue);
    }

    void colonnes_en_francais_et_taille_retenue()
    {
        QTemporaryDir dossier;
        QVERIFY(QDir(dossier.path()).mkdir("sous"));
        QFile f(dossier.filePath("note.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
        f.close();
        const QDateTime date = QFileInfo(f).lastModified();
        const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();

        QSize premiere;
        QString taille, genre, modifie;
        sur_la_boite([&](QFileDialog *b) {
            premiere = b->size();
            auto *proxy = b->proxyModel();
            QVERIFY(proxy);
            auto *fichiers = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
            QVERIFY(fichiers);
            const auto cellule = [&](const QString &chemin, int colonne) {
                return proxy->mapFromSource(fichiers->index(chemin, colonne)).data().toString();
            };
            // The file model fills its rows asynchronously, so the test waits up to 5 s for the
            // size cell to appear before reading the cells.
            QTest::qWaitFor([&] { return !cellule(f.fileName(), 1).isEmpty(); }, 5000);
            taille = cellule(f.fileName(), 1);
            modifie = cellule(f.fileName(), 3);
            genre = cellule(dossier.filePath("sous"), 2);
            // The dialog is shrunk by 60x40 before reject, so the test can check that the size is
            // remembered even though the dialog was cancelled.
            b->resize(premiere - QSize(60, 40));
        });
        QCOMPARE(boites_fichiers::ouvrir(nullptr, "Ouvrir", dossier.path(), "Tous les fichiers (*)"), QString());
        QCOMPARE(premiere, boites_fichiers::taille_dans({}, ecran));
        // 3000 bytes divided by 1024 is 2.93 kibibytes, written with the French decimal comma.
        QCOMPARE(taille, QString("2,93 Kio"));
        QCOMPARE(modifie, QLocale().toString(date, QLocale::ShortFormat));
        QVERIFY(modifie.contains(date.toString("dd/MM/yyyy")));
        QCOMPARE(genre, QString("Dossier"));

        // The next dialog, of any kind, opens at the size the user left.
        QSize seconde;
        sur_la_boite([&](QFileDialog *b) { seconde = b->size(); });
        QCOMPARE(boites_fichiers::enregistrer(nullptr, "Enregistrer", dossier.filePath("x.pdf"), "PDF (*.pdf)"),
                 QString());
        QCOMPARE(seconde, premiere - QSize(60, 40));
        // The remembered size is stored under boite_fichiers, with its width in l and its height
        // in h.
        const config::Json r = config::lire("boite_fichiers");
        QCOMPARE(r.value("l", 0), seconde.width());
        QCOMPARE(r.value("h", 0), seconde.height());
    }
};

QTEST_MAIN(TstBoitesFichiers)
#include "tst_boites_fichiers.moc"
