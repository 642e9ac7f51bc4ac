#include "app/theme.h"
#include "app/velinor.h"
#include "printer/driver_velinor.h"
#include "printer/remise.h"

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

    void separateur_avant_les_fichiers()
    {
        // After "--" a name starting with two dashes is a file; before it, it is never one.
        QTemporaryDir dossier;
        QVERIFY(QDir::setCurrent(dossier.path()));
        for (const QString &nom : {QStringLiteral("--foo"), QStringLiteral("--")}) {
            QFile f(nom);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(velinor::filtrer_arguments({"--foo", "--", "--foo", "--"}), (QStringList{"--foo", "--"}));
        QCOMPARE(velinor::filtrer_arguments({"--foo"}), QStringList());
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }

    void options_refusees_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("inconnue d'abord") << QStringList{"--foo", "photo.jpg"} << "option inconnue : --foo";
        QTest::newRow("inconnue après un fichier") << QStringList{"photo.jpg", "--foo=1"}
                                                   << "option inconnue : --foo=1";
        QTest::newRow("option d'export sans son mode")
            << QStringList{"--paysage", "photo.jpg"} << "--paysage ne s'emploie qu'avec --exporter-pdf ou --exporter-pages";
        QTest::newRow("après le séparateur") << QStringList{"--", "--foo"} << "";
        QTest::newRow("option de Qt") << QStringList{"--platform", "offscreen", "--style=Fusion", "a.png"} << "";
        QTest::newRow("un tiret") << QStringList{"-x", "a.png"} << "";
        QTest::newRow("tiret seul, puis inconnue") << QStringList{"-", "--x"} << "option inconnue : --x";
    }
    void options_refusees()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QCOMPARE(velinor::refus_des_arguments(arguments), message);
    }

    void option_inconnue_refusee_par_le_programme_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("fenêtre") << QStringList{"--foo", "photo.jpg"} << "velinor : option inconnue : --foo\n";
        QTest::newRow("export") << QStringList{"--exporter-pages", "d", "--foo", "photo.jpg"}
                                << "velinor : option inconnue : --foo\n";
        QTest::newRow("export d'abord sans son mode")
            << QStringList{"--copies", "2", "photo.jpg"}
            << "velinor : --copies ne s'emploie qu'avec --exporter-pdf ou --exporter-pages\n";
    }
    void option_inconnue_refusee_par_le_programme()
    {
        // Without a display: the refusal comes before any window would wait for one.
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir dossier;
        QFile photo(dossier.filePath("photo.jpg"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("HOME", dossier.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dossier.path());
        p.start(executable(), arguments);
        const bool fini = p.waitForFinished(20000);
        if (!fini) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(fini, "the program should have refused its arguments and ended");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        const QString erreur = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(erreur.startsWith(message + "\nUsage :\n"), qPrintable(erreur));
        QVERIFY(erreur.contains("  velinor [--] [FICHIERS…]\n"));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    void fichier_apres_le_separateur_ouvert_par_le_programme()
    {
        // "-- --foo": --foo is a received print, which the program hands to the window
        // listening here; it reaches it as a file, and the program ends having handed it over.
        QTemporaryDir racine;
        const QString maison = racine.filePath("maison"), donnees = racine.filePath("donnees"),
                      execution = racine.filePath("execution");
        for (const QString &d : {maison, donnees, execution})
            QVERIFY(QDir().mkpath(d));
        QFile::setPermissions(execution, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile reglages(maison + "/.velinor_config.json");
        QVERIFY(reglages.open(QIODevice::WriteOnly));
        reglages.write(R"({"reunir_impressions": true})");
        reglages.close();
        const QString impressions = donnees + "/Velinor/impressions";
        QVERIFY(QDir().mkpath(impressions));
        QFile recue(impressions + "/--foo");
        QVERIFY(recue.open(QIODevice::WriteOnly));
        recue.write("%PDF-1.4\n");
        recue.close();

        const QByteArray avant = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execution));
        QStringList recus;
        remise::Guichet guichet([&recus](const QString &chemin) {
            recus << chemin;
            return true;
        });
        const bool ecoute = guichet.ecouter(remise::adresse());
        qputenv("XDG_RUNTIME_DIR", avant);
        QVERIFY(ecoute);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", maison);
        env.insert("XDG_DATA_HOME", donnees);
        env.insert("XDG_RUNTIME_DIR", execution);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(impressions);
        p.start(executable(), {"--", "--foo"});
        QVERIFY(p.waitForStarted());
        const bool fini = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
        if (!fini) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(fini, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(recus, QStringList{QFileInfo(recue).absoluteFilePath()});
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
        // run as root with no invoking user, installing is refused before anything is touched
        // (a printer never delivers to root); removing one that is not there is no failure.
        // Each says its log line to its caller.
        QTest::newRow("installer") << QStringList{"--admin-installer", "/tmp/spool.prn"} << 5 << true;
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
