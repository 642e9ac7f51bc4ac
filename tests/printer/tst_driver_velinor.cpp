/*
 * Exercises the Velinor virtual-printer module: how its data paths follow from the environment,
 * whether a file counts as coming from the driver's prints folder, the PowerShell and Windows
 * command-line quoting, the log, and the install, uninstall and option-dispatch flows. Platform
 * work goes through an EnvironnementFactice whose scripted answers drive each flow, and whose
 * records are checked afterwards: PowerShell lines, elevations, launches, registry values and
 * waits. All files live under a temporary home folder. initTestCase must run first, because it
 * sets the variables before the paths are first read and those paths are then kept; init empties
 * the data folder before every test so no file carries over.
 */
#include "printer/driver_velinor.h"
#include "printer/plateforme_factice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using driver_velinor::Plateforme;

// Qt Test fixture: each private slot is one test, and a slot ending in _data supplies the rows its
// namesake runs once per row.
class TstDriverVelinor : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;
    // Holds a program file under a folder with a non-ASCII name, so install paths are checked with
    // an accent in them.
    QTemporaryDir programme_;
    QString exe_; ///< an existing program file, in a folder with an accent

    // Creates or truncates an empty file; false when the open fails, for example when the parent
    // folder is missing or the path is a folder.
    static bool creer(const QString &chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::WriteOnly);
    }
    // A file that cannot be opened reads as "<absent>", so it never compares equal to real
    // content, empty content included.
    static QByteArray lire(const QString &chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    /// Every path under the home folder with its size, and the log's text.
    QStringList etat() const
    {
        QStringList r;
        // Hidden is needed because off Windows the data folder sits under ".local"; sorting below
        // makes the snapshot independent of iteration order.
        QDirIterator it(maison_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            r << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
        }
        r.sort();
        return r;
    }
    /// The data folder's default under the test's home.
    QString donnees() const
    {
#ifdef Q_OS_WIN
        return maison_.filePath("Velinor");
#else
        // Matches the default used when XDG_DATA_HOME is unusable: the home folder plus
        // ".local/share".
        return maison_.filePath(".local/share/Velinor");
#endif
    }
    // The elevated half's expected arguments and the port names use this native form of the spool
    // path, not the forward-slash one.
    static QString spool() { return QDir::toNativeSeparators(driver_velinor::chemins().FICHIER_SPOOL); }

private slots:
    // Runs once before every test. The variables are set here, before any path is derived, since
    // later changes are not seen.
    void initTestCase()
    {
        // An empty LOCALAPPDATA (a relative XDG_DATA_HOME off Windows) counts as unset:
        // the home folder's default takes its place.
        qputenv("LOCALAPPDATA", "");
        qputenv("XDG_DATA_HOME", "relatif");
        // HOME points at the temporary folder, so every derived path, and every file the module
        // writes, lands under it.
        qputenv("HOME", maison_.path().toLocal8Bit());
        const QString d = donnees();
        // Each path is the data folder plus a fixed suffix; later tests rely on this layout when
        // they pre-create or block files.
        QCOMPARE(driver_velinor::dossier_donnees(), d);
        QCOMPARE(driver_velinor::dossier_impressions(), d + "/impressions");
        const driver_velinor::Chemins &c = driver_velinor::chemins();
        QCOMPARE(c.DOSSIER_SPOOL, d + "/spool");
        QCOMPARE(c.FICHIER_SPOOL, d + "/spool/velinor_spool.pdf");
        QCOMPARE(c.DOSSIER_IMPRESSIONS, d + "/impressions");
        QCOMPARE(c.FICHIER_CONFIG, d + "/imprimante.json");
        QCOMPARE(c.FICHIER_TEMPORAIRE, d + "/imprimante.tmp");
        QCOMPARE(c.DRAPEAU_STOP, d + "/guetteur_stop");
        QCOMPARE(c.FICHIER_LOG, d + "/imprimante.log");

        // The accented folder must exist before the empty program file can be created inside it.
        QVERIFY(QDir().mkpath(programme_.filePath("Vélinor")));
        exe_ = programme_.filePath("Vélinor/velinor");
        QVERIFY(creer(exe_));
    }

    // Runs before each test: removes the whole data folder and remakes only the prints folder, so
    // no log, record, spool folder or stop flag is left over. removeRecursively also returns true
    // when the folder is already gone.
    void init()
    {
        QVERIFY(QDir(driver_velinor::dossier_donnees()).removeRecursively());
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions()));
    }

    // Changing both variables after the first read must not move any path: the values found at
    // first use are kept for the whole run.
    void chemins_lus_une_fois()
    {
        qputenv("LOCALAPPDATA", "/ailleurs");
        qputenv("XDG_DATA_HOME", "/ailleurs");
        QCOMPARE(driver_velinor::dossier_donnees(), donnees());
        QCOMPARE(driver_velinor::chemins().FICHIER_LOG, donnees() + "/imprimante.log");
        // Puts the variables back to the values set in initTestCase so that no later test depends
        // on this one's changes.
        qputenv("LOCALAPPDATA", "");
        qputenv("XDG_DATA_HOME", "relatif");
    }

    // A file counts as received when its resolved location is directly in the prints folder,
    // whether it is reached through a folder link, a file link or a ".." detour.
    void liens_suivis()
    {
        const QString recue = QDir(driver_velinor::dossier_impressions()).filePath("recu.pdf");
        QVERIFY(creer(recue));
        // A link to the folder, and a link elsewhere to a received file.
        QFile::remove(maison_.filePath("raccourci"));
        QFile::remove(maison_.filePath("lien.pdf"));
        QVERIFY(QFile::link(driver_velinor::dossier_impressions(), maison_.filePath("raccourci")));
        QVERIFY(QFile::link(recue, maison_.filePath("lien.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(maison_.filePath("raccourci/recu.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(maison_.filePath("lien.pdf")));
        QVERIFY(driver_velinor::_vient_du_driver(donnees() + "/impressions/../impressions/recu.pdf"));
    }

    // Places near the prints folder that must not count: a subfolder, the parent folder, a missing
    // file, and, on the case-sensitive Linux file system, a folder name differing only in case.
    void ailleurs_ne_compte_pas_data()
    {
        QTest::addColumn<QString>("relatif");
        QTest::newRow("sous-dossier") << "Velinor/impressions/sous/recu.pdf";
        QTest::newRow("dossier parent") << "Velinor/recu.pdf";
        QTest::newRow("fichier absent") << "Velinor/impressions/absent.pdf";
#ifndef Q_OS_WIN
        QTest::newRow("autre casse (Linux)") << "Velinor/Impressions/recu.pdf";
#endif
    }

    void ailleurs_ne_compte_pas()
    {
        QFETCH(QString, relatif);
        // QFileInfo(donnees()).path() is the folder that contains "Velinor", so each relative path
        // is resolved from there.
        const QString chemin = QFileInfo(donnees()).path() + "/" + relatif;
        // The "absent" row is deliberately not created, so the check must also be false for a file
        // that does not exist.
        if (!relatif.contains("absent")) {
            QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
            QVERIFY(creer(chemin));
        }
        QVERIFY(!driver_velinor::_vient_du_driver(chemin));
    }

    void hors_windows_rien_n_est_touche()
    {
        // A system without printer facilities (Linux has its own, tested on a real CUPS).
        driver_velinor::Environnement aucun = driver_velinor::Environnement::systeme();
        // A null platform stands for a system with no printer facilities.
        aucun.plateforme = nullptr;
        // Writing a line first creates the log, so the snapshot includes its size and any later
        // log line would change it.
        driver_velinor::journal("avant");
        const QStringList avant = etat();
        const QString refus = "L'imprimante virtuelle n'est disponible que sous Windows.";
        QVERIFY(!driver_velinor::imprimante_installee(aucun));
        QVERIFY(!driver_velinor::guetteur_actif(aucun));
        QVERIFY(!driver_velinor::_pilote_pdf_disponible(aucun));
        const driver_velinor::Resultat installe = driver_velinor::installer(aucun);
        QVERIFY(!installe.succes);
        QCOMPARE(installe.message, refus);
        const driver_velinor::Resultat retire = driver_velinor::desinstaller(aucun);
        QVERIFY(!retire.succes);
        QCOMPARE(retire.message, refus);
        // The watcher and the printer mode must return at once instead of looping; under a second
        // is the bound.
        QElapsedTimer montre;
        montre.start();
        driver_velinor::_guetteur(aucun);
        QCOMPARE(driver_velinor::executer_mode_imprimante(aucun, {"--guetteur"}), 0);
        QVERIFY(montre.elapsed() < 1000);
        // Nothing under the home folder, the log included, may change during the refused calls.
        QCOMPARE(etat(), avant);
    }

    // Inside a PowerShell single-quoted string each single quote is written twice; "a''b" becomes
    // 'a''''b' because both quotes are doubled.
    void ps_quote_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("apostrophe") << "C:\\Users\\O'Neil\\x.pdf" << "'C:\\Users\\O''Neil\\x.pdf'";
        QTest::newRow("deux") << "a''b" << "'a''''b'";
        // PowerShell ends a quoted string on these too: left single, they would cut the path
        // short, or let its end run as a command, in the elevated half.
        QTest::newRow("apostrophe typographique") << "C:\\Users\\O\u2019Neil" << "'C:\\Users\\O\u2019\u2019Neil'";
        // U+2018, U+201A and U+201B are each doubled in place, just like the ASCII quote.
        QTest::newRow("autres guillemets simples") << "\u2018a\u201Ab\u201B" << "'\u2018\u2018a\u201A\u201Ab\u201B\u201B'";
        QTest::newRow("sans") << "Microsoft Print to PDF" << "'Microsoft Print to PDF'";
        // An empty value still gives a quoted empty string, so it stays one argument.
        QTest::newRow("vide") << "" << "''";
    }
    void ps_quote()
    {
        QFETCH(QString, valeur);
        QFETCH(QString, attendu);
        QCOMPARE(driver_velinor::_ps_quote(valeur), attendu);
    }

    // Windows quoting rules checked here: an argument with a space, or an empty one, is quoted; a
    // quote becomes \"; backslashes are doubled only before a quote or the closing quote, and left
    // alone otherwise.
    void ligne_windows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("simples") << QStringList{"a", "--guetteur"} << "a --guetteur";
        QTest::newRow("espace") << QStringList{"C:\\Program Files\\v.exe", "x"} << "\"C:\\Program Files\\v.exe\" x";
        QTest::newRow("vide") << QStringList{"a", ""} << "a \"\"";
        QTest::newRow("guillemet") << QStringList{"a\"b"} << "\"a\\\"b\"";
        // Two backslashes then a quote: the backslashes are doubled to four, then the quote
        // becomes \", and the space makes the whole argument quoted.
        QTest::newRow("barres avant guillemet") << QStringList{"a\\\\\"b c"} << "\"a\\\\\\\\\\\"b c\"";
        // The trailing backslash is doubled so it does not escape the closing quote.
        QTest::newRow("barre finale") << QStringList{"C:\\a b\\"} << "\"C:\\a b\\\\\"";
        QTest::newRow("barres ordinaires") << QStringList{"C:\\a\\b"} << "C:\\a\\b";
    }
    void ligne_windows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, attendu);
        QCOMPARE(driver_velinor::_ligne_windows(arguments), attendu);
    }

#ifndef Q_OS_WIN
    void arguments_relus_sous_linux_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("simples") << QStringList{"/usr/bin/velinor", "--guetteur"};
        QTest::newRow("espaces et apostrophe") << QStringList{"/home/o'neil/Mes impressions/a.pdf", "x"};
        // Rows mix backslashes before quotes, trailing backslashes and a bare pair of quotes, the
        // cases where the backslash rules matter.
        QTest::newRow("guillemets et barres") << QStringList{"a\\\"b", "fin\\", "c:\\x y\\", "\"\""};
        // An empty argument, a tab inside one and accented letters must also come back unchanged.
        QTest::newRow("vide et tabulation") << QStringList{"", "a\tb", "é ü"};
    }
    void arguments_relus_sous_linux()
    {
        // Linux starts programs from an argument list: the line built by the portable
        // logic must give back exactly the arguments it was made of.
        QFETCH(QStringList, arguments);
        std::vector<std::string> attendus;
        for (const QString &a : arguments)
            attendus.push_back(a.toStdString());
        QCOMPARE(driver_velinor::_arguments_ligne(driver_velinor::_ligne_windows(arguments).toStdString()), attendus);
    }

    void elevation_linux_arguments_entiers()
    {
        // The elevated half gets its arguments as a list: a quote, or quote-space-quote, in a
        // spool path stays inside that one argument. Run for real, as root (pkexec otherwise).
        if (geteuid() != 0)
            QSKIP("needs root: as anyone else the elevation goes through pkexec's prompt");
        const driver_velinor::Environnement systeme = driver_velinor::Environnement::systeme();
        // printf reuses the "%s|" format for each remaining argument, so the output lists every
        // argument followed by a bar and an empty argument shows as "||".
        const std::vector<std::string> arguments{"%s|", "/home/a\"b/spool.pdf", "/x\" \"y/spool.pdf", "",
                                                 "C:\\a b\\", "--admin-installer"};
        const Plateforme::Elevation e = systeme.plateforme->executer_eleve("/usr/bin/printf", arguments, "/", 30000);
        // The run must end normally with exit code 0 before its output is compared.
        QCOMPARE(int(e.fin), int(Plateforme::Fin::terminee));
        QCOMPARE(e.code, 0);
        QCOMPARE(e.sortie, std::string("/home/a\"b/spool.pdf|/x\" \"y/spool.pdf||C:\\a b\\|--admin-installer|"));
    }

#endif
    void journal_forme_des_lignes()
    {
        // Day first, then month, four-digit year and a 24-hour clock, each field zero-padded: 5
        // March 09:04:07 gives "05/03/2024 09:04:07".
        const QDateTime quand(QDate(2024, 3, 5), QTime(9, 4, 7));
        QCOMPARE(driver_velinor::_ligne_journal(quand, "Guetteur démarré"),
                 QString("[05/03/2024 09:04:07] Guetteur démarré\n"));
        // 31/12 confirms the day-first order, since 31 cannot be a month.
        QCOMPARE(driver_velinor::_ligne_journal(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), "x"),
                 QString("[31/12/2024 23:59:58] x\n"));

        // The data folder is created; lines are appended in UTF-8.
        QVERIFY(QDir(driver_velinor::dossier_donnees()).removeRecursively());
        driver_velinor::journal("Impression reçue → a.pdf");
        driver_velinor::journal("deuxième");
        const QString texte = QString::fromUtf8(lire(driver_velinor::chemins().FICHIER_LOG));
        // The real timestamps vary, so only their shape is checked; the text must hold exactly
        // these two lines in order, each ending with a newline.
        static const QRegularExpression forme(
            "^\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] Impression reçue → a\\.pdf\\n\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] deuxième\\n$");
        QVERIFY2(forme.match(texte).hasMatch(), qPrintable(texte));
    }

    void journal_ne_echoue_jamais()
    {
        // The log's place is taken by a folder: nothing is written, nothing is thrown.
        QVERIFY(QDir().mkpath(driver_velinor::chemins().FICHIER_LOG));
        driver_velinor::journal("perdu");
        // The folder is left in place; the log call neither removes it nor writes into it.
        QVERIFY(QFileInfo(driver_velinor::chemins().FICHIER_LOG).isDir());
    }

    void textes_des_commandes()
    {
        const QString s = "C:\\Users\\O'Neil\\AppData\\Local\\Velinor\\spool\\velinor_spool.pdf";
        const QString sq = "'C:\\Users\\O''Neil\\AppData\\Local\\Velinor\\spool\\velinor_spool.pdf'";
        EnvironnementFactice f;
        // Driver missing until activated; the port creation fails but the port is there after.
        int verifications_pilote = 0, verifications_port = 0;
        // Scripted exit codes by command prefix: the first driver check fails and later ones pass;
        // the first port check fails and the second passes; Add-PrinterPort fails with "déjà là",
        // yet the flow goes on because the port check after it finds the port.
        f.plateforme.reponse = [&](const QString &c) {
            if (c.startsWith("Get-PrinterDriver"))
                return Plateforme::Sortie{++verifications_pilote == 1 ? 1 : 0, {}};
            if (c.startsWith("Get-PrinterPort"))
                return Plateforme::Sortie{++verifications_port == 1 ? 1 : 0, {}};
            if (c.startsWith("Add-PrinterPort "))
                return Plateforme::Sortie{1, "déjà là"};
            return Plateforme::Sortie{0, {}};
        };
        // The elevated half returns 0 when the printer ends up created, even though one command
        // failed on the way.
        QCOMPARE(driver_velinor::_admin_installer(f.env(), s), 0);
        // The elevated half too takes PowerShell from the system folder, never from the search path.
        QCOMPARE(f.plateforme.programmes,
                 std::vector<std::string>(f.plateforme.lignes.size(), PlateformeFactice::POWERSHELL));
        // Expected order: check the driver, enable the Windows feature, check again, remove any
        // old printer, check the port, add it, check again, then add the printer on that port.
        QCOMPARE(f.plateforme.commandes(),
                 (QStringList{
                     "Get-PrinterDriver -Name 'Microsoft Print to PDF' -ErrorAction Stop | Out-Null",
                     "Enable-WindowsOptionalFeature -Online -FeatureName 'Printing-PrintToPDFServices-Features' "
                     "-All -NoRestart | Out-Null",
                     "Get-PrinterDriver -Name 'Microsoft Print to PDF' -ErrorAction Stop | Out-Null",
                     "Remove-Printer -Name 'Velinor' -ErrorAction SilentlyContinue",
                     "Get-PrinterPort -Name " + sq + " -ErrorAction Stop | Out-Null",
                     "Add-PrinterPort -Name " + sq,
                     "Get-PrinterPort -Name " + sq + " -ErrorAction Stop | Out-Null",
                     "Add-Printer -Name 'Velinor' -DriverName 'Microsoft Print to PDF' -PortName " + sq,
                 }));
        // Two waits are requested during installation, 2000 ms and then 1000 ms.
        QCOMPARE(f.attentes_ms, (std::vector<int>{2000, 1000}));
        // Only the activation attempt and the final result are logged; the failed Add-PrinterPort
        // leaves no line because the later check found the port.
        QCOMPARE(messages_journal(), (QStringList{"Pilote PDF absent — tentative d'activation de la fonctionnalité "
                                                  "Windows",
                                                  "Partie élevée : imprimante et port créés"}));

        // Clears the records so the next comparisons see only the uninstall commands.
        f.plateforme.lignes.clear();
        f.attentes_ms.clear();
        QCOMPARE(driver_velinor::_admin_desinstaller(f.env(), s), 0);
        QCOMPARE(f.plateforme.commandes(),
                 (QStringList{"Remove-Printer -Name 'Velinor' -ErrorAction SilentlyContinue",
                              "Remove-PrinterPort -Name " + sq + " -ErrorAction SilentlyContinue"}));
        // Uninstall requests a single 1000 ms wait between removing the printer and removing its
        // port.
        QCOMPARE(f.attentes_ms, (std::vector<int>{1000}));
        QCOMPARE(messages_journal().last(), QString("Partie élevée : imprimante et port retirés"));

        // The installed check asks the spooler, and PowerShell only when the spooler cannot answer.
        f.plateforme.lignes.clear();
        // The name must match exactly: "velinor" differs in case and "Velinor " has a trailing
        // space, so neither counts.
        f.plateforme.imprimantes = std::vector<std::string>{"Fax", "velinor", "Velinor "};
        QVERIFY(!driver_velinor::imprimante_installee(f.env()));
        f.plateforme.imprimantes->push_back("Velinor");
        QVERIFY(driver_velinor::imprimante_installee(f.env()));
        // While the spooler gives a list, no PowerShell line is run.
        QVERIFY(f.plateforme.lignes.empty());
        // Without a list the check falls back to Get-Printer, and the scripted answer still
        // returns 0, so the printer counts as installed.
        f.plateforme.imprimantes.reset();
        QVERIFY(driver_velinor::imprimante_installee(f.env()));
        // A failing Get-Printer makes the check false; the two fallbacks account for the two
        // recorded lines.
        f.plateforme.reponse = [](const QString &) { return Plateforme::Sortie{1, "introuvable"}; };
        QVERIFY(!driver_velinor::imprimante_installee(f.env()));
        QCOMPARE(f.plateforme.commandes(),
                 QStringList(2, "Get-Printer -Name 'Velinor' -ErrorAction Stop | Out-Null"));
    }

    // PowerShell is found under the reported system folder plus WindowsPowerShell\v1.0, and the
    // program is quoted in the line because that folder contains a space.
    void powershell_du_dossier_systeme()
    {
        EnvironnementFactice f;
        f.plateforme.systeme = "D:\\Système Windows\\System32";
        driver_velinor::_powershell(f.env(), "Get-Printer");
        const std::string powershell = "D:\\Système Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
        QCOMPARE(f.plateforme.programmes, std::vector<std::string>{powershell});
        QCOMPARE(QString::fromStdString(f.plateforme.lignes.at(0)),
                 QString::fromStdString("\"" + powershell + "\" -NoProfile -NonInteractive -Command Get-Printer"));
    }

    // Columns: the commands that fail (matched on their first word), the expected exit code, the
    // last log line, and whether Add-PrinterPort was issued. Codes seen: 2 for the driver, 3 for
    // the port, 4 for the printer.
    void partie_elevee_installation_data()
    {
        QTest::addColumn<QStringList>("en_echec");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("derniere_ligne");
        QTest::addColumn<bool>("port_cree");
        // A failing Get-PrinterPort means the port is absent, so it gets created and the install
        // still succeeds.
        QTest::newRow("tout va") << QStringList{"Get-PrinterPort"} << 0
                                 << "Partie élevée : imprimante et port créés" << true;
        // With nothing failing the port check passes, so no Add-PrinterPort is issued.
        QTest::newRow("port déjà là") << QStringList{} << 0 << "Partie élevée : imprimante et port créés" << false;
        // Every driver check fails, the one after activation included, which gives code 2.
        QTest::newRow("pilote absent") << QStringList{"Get-PrinterDriver"} << 2
                                       << "Pilote PDF toujours absent après activation" << false;
        QTest::newRow("port refusé") << QStringList{"Get-PrinterPort", "Add-PrinterPort"} << 3
                                     << "Échec Add-PrinterPort : Accès refusé" << true;
        QTest::newRow("imprimante refusée") << QStringList{"Add-Printer"} << 4
                                            << "Échec Add-Printer : Accès refusé" << false;
    }
    void partie_elevee_installation()
    {
        QFETCH(QStringList, en_echec);
        QFETCH(int, code);
        QFETCH(QString, derniere_ligne);
        QFETCH(bool, port_cree);
        EnvironnementFactice f;
        f.plateforme.reponse = [&](const QString &c) {
            // section(' ', 0, 0) takes the command's first word, so "Add-Printer" and
            // "Add-PrinterPort" are told apart.
            const bool echec = en_echec.contains(c.section(' ', 0, 0));
            // The output is logged trimmed.
            return Plateforme::Sortie{echec ? 1 : 0, echec ? "\r\n  Accès refusé \r\n" : ""};
        };
        QCOMPARE(driver_velinor::_admin_installer(f.env(), "/s"), code);
        QCOMPARE(messages_journal().last(), derniere_ligne);
        QCOMPARE(f.plateforme.commandes().contains("Add-PrinterPort -Name '/s'"), port_cree);
    }

    // Columns: how the elevation ended, its exit code, whether the watcher is already running, any
    // error when launching it, and the expected result.
    void installation_data()
    {
        QTest::addColumn<int>("fin");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("guetteur_tourne");
        QTest::addColumn<QString>("erreur_lancement");
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("message");
        const QString log = QDir::toNativeSeparators(driver_velinor::chemins().FICHIER_LOG);
        const int terminee = int(Plateforme::Fin::terminee);
        const QString ok = "L'imprimante « Velinor » est installée.\n\nDans n'importe quel logiciel : Fichier ▸ "
                           "Imprimer ▸ Velinor — la fenêtre de mise en page s'ouvrira, le contenu du document posé "
                           "en éléments sur la page.";
        QTest::newRow("réussie, guetteur lancé") << terminee << 0 << false << "" << true << ok;
        QTest::newRow("réussie, guetteur déjà là") << terminee << 0 << true << "" << true << ok;
        // A watcher that cannot start leaves the install successful, with a message saying it
        // starts at the next logon.
        QTest::newRow("guetteur impossible à lancer")
            << terminee << 0 << false << "Accès refusé" << true
            << "Imprimante « Velinor » installée, mais le guetteur n'a pas pu démarrer tout de suite :\nAccès "
               "refusé\nIl démarrera à la prochaine ouverture de session.";
        // A refused elevation and one with no process give the same message.
        QTest::newRow("élévation refusée")
            << int(Plateforme::Fin::refusee) << 0 << false << "" << false
            << "L'élévation a été refusée (fenêtre UAC annulée).\nL'imprimante n'a pas été créée.";
        QTest::newRow("sans processus")
            << int(Plateforme::Fin::sans_processus) << 0 << false << "" << false
            << "L'élévation a été refusée (fenêtre UAC annulée).\nL'imprimante n'a pas été créée.";
        QTest::newRow("délai") << int(Plateforme::Fin::delai_depasse) << 0 << false << "" << false
                               << "L'installation a dépassé le délai d'attente.";
        QTest::newRow("pilote") << terminee << 2 << false << "" << false
                                << "Le pilote « Microsoft Print to PDF » est introuvable et n'a pas pu être "
                                   "activé.\nActivez-le dans : Panneau de configuration ▸ Programmes ▸ Activer ou "
                                   "désactiver des fonctionnalités Windows ▸ Imprimer au format PDF Microsoft, puis "
                                   "recommencez.";
        QTest::newRow("port") << terminee << 3 << false << "" << false
                              << "La création du port d'impression a échoué.\nConsultez le journal : " + log;
        QTest::newRow("imprimante") << terminee << 4 << false << "" << false
                                    << "La création de l'imprimante « Velinor » a échoué.\nConsultez le journal : "
                                           + log;
        // A code with no dedicated message is reported with its number and the log path.
        QTest::newRow("autre code") << terminee << 7 << false << "" << false
                                    << "Échec de l'installation (code 7).\nJournal : " + log;
    }
    void installation()
    {
        QFETCH(int, fin);
        QFETCH(int, code);
        QFETCH(bool, guetteur_tourne);
        QFETCH(QString, erreur_lancement);
        QFETCH(bool, succes);
        QFETCH(QString, message);
        EnvironnementFactice f;
        f.plateforme.exe = exe_.toStdString();
        // The third value is the error code that appears in the log line for a refused elevation.
        f.plateforme.elevation = {Plateforme::Fin(fin), code, 1223};
        // A held mutex means a watcher is already running, so no new one is launched.
        f.plateforme.mutex_tenu = guetteur_tourne;
        f.plateforme.erreur_lancement = erreur_lancement.toStdString();
        // A flag left by a removal that could not delete it: it must not stop the new watcher.
        QVERIFY(QDir().mkpath(driver_velinor::dossier_donnees()));
        QVERIFY(creer(driver_velinor::chemins().DRAPEAU_STOP));

        const driver_velinor::Resultat r = driver_velinor::installer(f.env());
        QCOMPARE(r.message, message);
        QCOMPARE(r.succes, succes);
        // The stale flag is gone after installing, whatever the elevated half returned.
        QVERIFY(!QFileInfo::exists(driver_velinor::chemins().DRAPEAU_STOP));

        // Whatever the elevated half did, the steps before it stay done.
        const std::string dossier = QFileInfo(exe_).absolutePath().toStdString();
        QVERIFY(QFileInfo(driver_velinor::chemins().DOSSIER_SPOOL).isDir());
        QVERIFY(QFileInfo::exists(driver_velinor::chemins().FICHIER_CONFIG));
        // Exactly one registry value: the Run entry that starts the quoted program with --guetteur
        // at logon.
        QCOMPARE(f.plateforme.valeurs.size(), size_t(1));
        QCOMPARE(f.plateforme.valeurs["Software\\Microsoft\\Windows\\CurrentVersion\\Run|VelinorImprimante"],
                 "\"" + exe_.toStdString() + "\" --guetteur");
        QCOMPARE(f.plateforme.elevations.size(), size_t(1));
        // The elevated half gets --admin-installer and the native spool path, and runs from the
        // program's folder.
        QCOMPARE(f.plateforme.elevations[0].first,
                 (std::vector<std::string>{"--admin-installer", spool().toStdString()}));
        QCOMPARE(f.plateforme.elevations[0].second, dossier);

        // One launch is expected only when the install succeeded, no watcher was running and
        // launching reported no error.
        const bool lance = succes && !guetteur_tourne && erreur_lancement.isEmpty();
        QCOMPARE(f.plateforme.lancements.size(), size_t(lance ? 1 : 0));
        if (lance) {
            const PlateformeFactice::Lancement &l = f.plateforme.lancements[0];
            QCOMPARE(l.executable, exe_.toStdString());
            QCOMPARE(l.ligne, exe_.toStdString() + " --guetteur");
            QCOMPARE(l.dossier, dossier);
            QVERIFY(l.sans_fenetre);
            QVERIFY(!l.drapeau_stop);
        }

        // Expected log: the request line, the refusal line with its error code when elevation was
        // refused, and the success line only when the install succeeded and the watcher launch
        // gave no error.
        QStringList journal{"Installation demandée — lancement de la partie élevée"};
        if (fin == int(Plateforme::Fin::refusee))
            journal << "Élévation refusée ou impossible (erreur 1223)";
        if (succes && erreur_lancement.isEmpty())
            journal << "Installation terminée avec succès";
        QCOMPARE(messages_journal(), journal);
    }

    void fiche_du_guetteur()
    {
        EnvironnementFactice f;
        f.plateforme.exe = exe_.toStdString();
        // A record left by an earlier installation is replaced whole.
        QVERIFY(QDir().mkpath(driver_velinor::dossier_donnees()));
        QFile ancien(driver_velinor::chemins().FICHIER_CONFIG);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        // 2000 bytes is longer than the new record, so any leftover of the old content would show
        // at its end.
        ancien.write(QByteArray(2000, 'x'));
        ancien.close();

        QVERIFY(driver_velinor::installer(f.env()).succes);
        const QString n = QDir::toNativeSeparators(driver_velinor::dossier_donnees());
        // The record is JSON indented by two spaces with keys in this order; both program entries
        // hold the program path, and the two folders are built from the native data folder.
        const QByteArray attendu = "{\n"
                                   "  \"lanceur\": \"" + exe_.toUtf8() + "\",\n"
                                   "  \"velinor\": \"" + exe_.toUtf8() + "\",\n"
                                   "  \"spool\": \"" + (n + "/spool/velinor_spool.pdf").toUtf8() + "\",\n"
                                   "  \"impressions\": \"" + (n + "/impressions").toUtf8() + "\"\n"
                                   "}";
        QCOMPARE(lire(driver_velinor::chemins().FICHIER_CONFIG), attendu);
        QVERIFY(attendu.contains("Vélinor")); // stored as it is, not escaped
        // The temporary file does not remain once the record is in place.
        QVERIFY(!QFileInfo::exists(driver_velinor::chemins().FICHIER_TEMPORAIRE));
        QVERIFY(QFileInfo(driver_velinor::dossier_impressions()).isDir());
    }

    // Two early stops: a missing program gives the message followed by the path looked for; a
    // refused registry write gives the system's reason.
    void installation_arretee_tot_data()
    {
        QTest::addColumn<bool>("executable_absent");
        QTest::addColumn<QString>("message");
        QTest::newRow("programme introuvable") << true << "Velinor introuvable à côté de driver_velinor :\n";
        QTest::newRow("registre refusé") << false
                                         << "Impossible d'inscrire le guetteur au démarrage :\nAccès refusé (5)";
    }
    void installation_arretee_tot()
    {
        QFETCH(bool, executable_absent);
        QFETCH(QString, message);
        EnvironnementFactice f;
        const QString absent = programme_.filePath("absent/velinor");
        f.plateforme.exe = (executable_absent ? absent : exe_).toStdString();
        // The registry error is set in both rows; with the program missing, the install stops
        // before the registry is reached.
        f.plateforme.erreur_registre = "Accès refusé (5)";
        const driver_velinor::Resultat r = driver_velinor::installer(f.env());
        QVERIFY(!r.succes);
        QCOMPARE(r.message, executable_absent ? message + absent : message);
        // Neither row reaches the elevation or writes a log line.
        QVERIFY(f.plateforme.elevations.empty());
        QVERIFY(messages_journal().isEmpty());
        // The record is written only once the program is found, and before the registry write, so
        // it exists in the registry row.
        QCOMPARE(QFileInfo::exists(driver_velinor::chemins().FICHIER_CONFIG), !executable_absent);
    }

    void installation_sans_dossier_possible()
    {
        // The spool folder's place is taken by a file: the system's reason reaches the caller.
        QVERIFY(QDir().mkpath(driver_velinor::dossier_donnees()));
        QVERIFY(creer(driver_velinor::chemins().DOSSIER_SPOOL));
        EnvironnementFactice f;
        f.plateforme.exe = exe_.toStdString();
        // The error must come out as a std::runtime_error whose message starts with the
        // folder-creation text.
        try {
            driver_velinor::installer(f.env());
            QFAIL("no error raised");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith("Impossible de créer le dossier "), e.what());
        }
        // Nothing is registered or elevated once the folder cannot be made.
        QVERIFY(f.plateforme.valeurs.empty());
        QVERIFY(f.plateforme.elevations.empty());
    }

    // Columns: how many mutex probes report a running watcher, the elevation's end and code, and
    // the expected number of 200 ms waits.
    void desinstallation_data()
    {
        QTest::addColumn<int>("sondes_actives");
        QTest::addColumn<int>("fin");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("attentes");
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("message");
        const QString log = QDir::toNativeSeparators(driver_velinor::chemins().FICHIER_LOG);
        const int terminee = int(Plateforme::Fin::terminee);
        const QString ok = "L'imprimante « Velinor » a été désinstallée.";
        QTest::newRow("aucun guetteur: pas d'attente") << 0 << terminee << 0 << 0 << true << ok;
        QTest::newRow("guetteur qui s'arrête") << 3 << terminee << 0 << 3 << true << ok;
        // A watcher that never stops is waited on at most 25 times before the removal goes on.
        QTest::newRow("guetteur qui ne s'arrête pas") << 1000 << terminee << 0 << 25 << true << ok;
        QTest::newRow("élévation refusée")
            << 0 << int(Plateforme::Fin::refusee) << 0 << 0 << false
            << "L'élévation a été refusée (fenêtre UAC annulée).\nL'imprimante n'a pas été retirée — le guetteur, "
               "lui, est bien arrêté.";
        // A timed-out elevation is reported as code -2 with the log path.
        QTest::newRow("délai") << 0 << int(Plateforme::Fin::delai_depasse) << 0 << 0 << false
                               << "La désinstallation a rencontré un problème (code -2).\nJournal : " + log;
        QTest::newRow("code") << 0 << terminee << 9 << 0 << false
                              << "La désinstallation a rencontré un problème (code 9).\nJournal : " + log;
    }
    void desinstallation()
    {
        QFETCH(int, sondes_actives);
        QFETCH(int, fin);
        QFETCH(int, code);
        QFETCH(int, attentes);
        QFETCH(bool, succes);
        QFETCH(QString, message);
        EnvironnementFactice f;
        f.plateforme.exe = exe_.toStdString();
        f.plateforme.valeurs["Software\\Microsoft\\Windows\\CurrentVersion\\Run|VelinorImprimante"] = "x";
        f.plateforme.elevation = {Plateforme::Fin(fin), code, 5};
        int sondes = 0;
        QByteArray drapeau_vu;
        // Each probe records the flag's content, so the flag is seen while the watcher is being
        // waited on; it reports a running watcher for the first sondes_actives calls.
        f.plateforme.sonde_mutex = [&] {
            drapeau_vu = lire(driver_velinor::chemins().DRAPEAU_STOP);
            return ++sondes <= sondes_actives;
        };
        QVERIFY(QDir(driver_velinor::dossier_donnees()).removeRecursively()); // the folder is made again

        const driver_velinor::Resultat r = driver_velinor::desinstaller(f.env());
        QCOMPARE(r.succes, succes);
        QCOMPARE(r.message, message);
        // The flag held "stop" during probing and is removed afterwards.
        QCOMPARE(drapeau_vu, QByteArray("stop"));
        QVERIFY(!QFileInfo::exists(driver_velinor::chemins().DRAPEAU_STOP));
        QCOMPARE(f.attentes_ms, std::vector<int>(size_t(attentes), 200));
        // The Run entry is removed in every row, even when the elevation fails.
        QVERIFY(f.plateforme.valeurs.empty());
        QCOMPARE(f.plateforme.elevations.at(0).first,
                 (std::vector<std::string>{"--admin-desinstaller", spool().toStdString()}));
        QCOMPARE(messages_journal().first(), QString("Désinstallation demandée — lancement de la partie élevée"));
        // The closing log line appears only when the uninstall succeeded.
        QCOMPARE(messages_journal().last() == "Désinstallation terminée", succes);
    }

    void desinstallation_sans_drapeau_possible()
    {
        // The flag's place is taken by a folder: the error reaches the caller before anything else.
        QVERIFY(QDir().mkpath(driver_velinor::chemins().DRAPEAU_STOP));
        EnvironnementFactice f;
        f.plateforme.valeurs["k"] = "x";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, driver_velinor::desinstaller(f.env()));
        QVERIFY(f.plateforme.elevations.empty());
        // The registry stays untouched, since the error comes before anything else.
        QCOMPARE(f.plateforme.valeurs.size(), size_t(1));
    }

    // Dispatch rules: --admin-installer takes the path that follows it, or the default spool path
    // when it comes last; installing wins over uninstalling; --guetteur wins over both and runs no
    // command.
    void aiguillage_des_options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("commande");
        QTest::newRow("installer, chemin donné")
            << QStringList{"--admin-installer", "/x/s p.pdf"} << "Add-Printer -Name 'Velinor' -DriverName "
                                                                  "'Microsoft Print to PDF' -PortName '/x/s p.pdf'";
        QTest::newRow("installer en dernier: chemin par défaut")
            << QStringList{"a.pdf", "--admin-installer"}
            << "Add-Printer -Name 'Velinor' -DriverName 'Microsoft Print to PDF' -PortName " + driver_velinor::_ps_quote(spool());
        QTest::newRow("désinstaller") << QStringList{"--admin-desinstaller", "/s"}
                                      << "Remove-PrinterPort -Name '/s' -ErrorAction SilentlyContinue";
        QTest::newRow("installer passe avant désinstaller")
            << QStringList{"--admin-desinstaller", "/d", "--admin-installer", "/i"}
            << "Add-Printer -Name 'Velinor' -DriverName 'Microsoft Print to PDF' -PortName '/i'";
        QTest::newRow("le guetteur passe avant tout") << QStringList{"--admin-installer", "/i", "--guetteur"} << "";
    }
    void aiguillage_des_options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, commande);
        QVERIFY(driver_velinor::est_mode_imprimante(arguments));
        EnvironnementFactice f;
        QVERIFY(creer(driver_velinor::chemins().DRAPEAU_STOP)); // a watcher would end at once
        QCOMPARE(driver_velinor::executer_mode_imprimante(f.env(), arguments), 0);
        if (commande.isEmpty()) {
            // The watcher row takes the mutex and runs no PowerShell; the command rows never take
            // it.
            QVERIFY(f.plateforme.mutex_pris);
            QVERIFY(f.plateforme.lignes.empty());
        } else {
            QVERIFY(!f.plateforme.mutex_pris);
            QVERIFY2(f.plateforme.commandes().contains(commande), qPrintable(f.plateforme.commandes().join('\n')));
        }
        // Options match exactly: "--guetteurs" is not the watcher option, so this is not printer
        // mode.
        QVERIFY(!driver_velinor::est_mode_imprimante({"a.pdf", "--guetteurs"}));
    }
};

// Builds the test program's main, which runs every slot of the fixture in order.
QTEST_MAIN(TstDriverVelinor)
#include "tst_driver_velinor.moc"
