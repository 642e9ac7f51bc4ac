#include "app/theme.h"
#include "app/velinor.h"
#include "printer/driver_velinor.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstDemarrage : public QObject
{
    Q_OBJECT

    QString executable() const { return QStringLiteral(VELINOR_BIN_DIR "/velinor"); }

private slots:
    void arguments_filtres_garde_les_fichiers_dans_leur_ordre()
    {
        QTemporaryDir dossier;
        const QString a = dossier.filePath("b.jpg"), b = dossier.filePath("a.pdf");
        for (const QString &chemin : {a, b}) {
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList entree = {dossier.path(), dossier.filePath("absent.png"), a, "", b};
        QCOMPARE(velinor::filtrer_arguments(entree), (QStringList{a, b}));
    }

    void environnement_nettoye()
    {
        qputenv("QT_PLUGIN_PATH", "/ailleurs");
        qputenv("QML2_IMPORT_PATH", "/ailleurs");
        velinor::nettoyer_environnement();
        QVERIFY(!qEnvironmentVariableIsSet("QT_PLUGIN_PATH"));
        QVERIFY(!qEnvironmentVariableIsSet("QML2_IMPORT_PATH"));
    }

    void limite_des_images_permet_50_megapixels()
    {
        velinor::regler_lecture_images();
        QCOMPARE(QImageReader::allocationLimit(), 1024);
    }

    void boutons_de_qt_en_francais()
    {
        // Without a translation file nothing changes; with Qt's own, the standard buttons speak French.
        QTemporaryDir vide;
        QVERIFY(!velinor::traduire_qt(*qApp, {vide.path()}));
        QMessageBox avant;
        avant.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(avant.button(QMessageBox::Yes)->text(), QString("&Yes"));

        QVERIFY(velinor::traduire_qt(*qApp));
        QMessageBox apres;
        apres.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(apres.button(QMessageBox::Yes)->text(), QString("&Oui"));
        QCOMPARE(apres.button(QMessageBox::Cancel)->text(), QString("Annuler"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QString("Save As"));
    }

    void palette_et_style()
    {
        const QPalette p = theme::palette();
        QCOMPARE(p.color(QPalette::Window), QColor("#1C2026"));
        QCOMPARE(p.color(QPalette::Button), QColor("#080808"));
        QCOMPARE(p.color(QPalette::ToolTipBase), QColor("#1c1c2c"));
        QVERIFY(theme::STYLE.startsWith("QMainWindow { background: #1C2026; }"));
        QVERIFY(theme::STYLE.contains("QScrollBar::handle:vertical:hover { background: #666677; }"));
        QVERIFY(!theme::STYLE.contains('%'));
    }

    void modes_imprimante_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("message");
        QTest::newRow("guetteur") << QStringList{"--guetteur"} << 0 << false;
#ifdef Q_OS_LINUX
        // CUPS's elevated halves, on a backend folder of the test's own and no print service:
        // the queue cannot be created; removing one that is not there is no failure. Each says
        // its log line to its caller.
        QTest::newRow("installer") << QStringList{"--admin-installer", "/tmp/spool.prn"} << 4 << true;
        QTest::newRow("désinstaller") << QStringList{"x.pdf", "--admin-desinstaller", "/tmp/s"} << 0 << true;
#else
        QTest::newRow("installer") << QStringList{"--admin-installer", "/tmp/spool.prn"} << 2 << true;
        QTest::newRow("désinstaller") << QStringList{"x.pdf", "--admin-desinstaller", "/tmp/s"} << 2 << true;
#endif
    }
    void modes_imprimante()
    {
        // The switches are routed before any application object: no display is needed.
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(bool, message);
        QTemporaryDir maison;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.insert("HOME", maison.path());
        env.insert("XDG_DATA_HOME", maison.path());
        // Never the machine's print service nor its backend folder.
        env.insert("CUPS_SERVER", maison.filePath("pas_de_cups.sock"));
        env.insert("CUPS_SERVERBIN", maison.path());
        // A watcher that can start ends at its first pass.
        QVERIFY(QDir().mkpath(maison.filePath("Velinor")) && QDir().mkpath(maison.filePath("backend")));
        QFile drapeau(maison.filePath("Velinor/guetteur_stop"));
        QVERIFY(drapeau.open(QIODevice::WriteOnly));
        drapeau.close();
        p.setProcessEnvironment(env);
        p.start(executable(), arguments);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), code);
        const QByteArray erreur = p.readAllStandardError();
        QCOMPARE(erreur.count('\n'), message ? 1 : 0);
        QVERIFY(p.readAllStandardOutput().isEmpty());
#ifdef Q_OS_LINUX
        // Run as root, the elevated half writes no file into the folders it was given.
        if (!arguments.contains("--guetteur"))
            QVERIFY(!QFileInfo::exists(maison.filePath("Velinor/imprimante.log")));
#endif
    }

    void dossier_des_impressions()
    {
        QTemporaryDir local;
        qputenv("LOCALAPPDATA", local.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", local.path().toLocal8Bit());
        QCOMPARE(driver_velinor::dossier_impressions(), local.path() + "/Velinor/impressions");
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions() + "/sous"));
        const QString dedans = driver_velinor::dossier_impressions() + "/recu.pdf";
        const QString sous = driver_velinor::dossier_impressions() + "/sous/recu.pdf";
        for (const QString &chemin : {dedans, sous}) {
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(driver_velinor::_vient_du_driver(dedans));
        QVERIFY(!driver_velinor::_vient_du_driver(sous));
        QVERIFY(!driver_velinor::_vient_du_driver(local.path() + "/ailleurs.pdf"));
        QVERIFY(!driver_velinor::_vient_du_driver(QString()));
        qunsetenv("LOCALAPPDATA");
        qunsetenv("XDG_DATA_HOME");
    }
};

QTEST_MAIN(TstDemarrage)
#include "tst_demarrage.moc"
