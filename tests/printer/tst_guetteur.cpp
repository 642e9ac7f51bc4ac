/*
 * Drives the print watcher loop `driver_velinor::_guetteur` one pass at a time on an
 * `EnvironnementFactice`, whose `entre_deux` hook is called with the pass number in each gap
 * between passes. Each test starts from a data folder that `init` rebuilds with only the spool
 * folder and a config record. From the hook, the test writes new jobs, releases held files, moves
 * the clock or sets the stop flag. Afterwards it checks the filed prints, the waits recorded in
 * `attentes_ms`, the log lines and the launches recorded by the platform. `initTestCase` points
 * both data-home variables into a temporary folder, so every path from `chemins()` lands there.
 */
#include "printer/driver_velinor.h"
#include "printer/plateforme_factice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using driver_velinor::chemins;

/// The watcher's loop, driven pass by pass: each wait of the stand-in environment is the
/// moment between two passes, where the test acts (a new print, a released file, the stop flag).
class TstGuetteur : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;
    const QString lanceur_ = QStringLiteral("/opt/velinor/lanceur");
    // This path holds a space and a non-ASCII letter; the first test expects the launch to start
    // in this path's folder, "/opt/Vélinor app", while running `lanceur_`.
    const QString velinor_ = QStringLiteral("/opt/Vélinor app/velinor");

    static bool ecrire(const QString &chemin, const QByteArray &contenu)
    {
        QFile f(chemin);
        // Succeeds only if every byte was written, so a short write fails the calling `QVERIFY`.
        return f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size();
    }
    static QByteArray lire(const QString &chemin)
    {
        QFile f(chemin);
        // An unreadable or missing file reads as "<absent>", which never equals any content a test
        // compares with, an empty job included.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    static QStringList impressions()
    {
        // Lists files only, sorted by name, so a folder named like a print is not counted and list
        // comparisons have a fixed order.
        return QDir(chemins().DOSSIER_IMPRESSIONS).entryList(QDir::Files, QDir::Name);
    }
    static void arreter() { ecrire(chemins().DRAPEAU_STOP, "stop"); }
    static QString recue(const QString &nom) { return QDir(chemins().DOSSIER_IMPRESSIONS).filePath(nom); }
    // The expected log of a full run: the start line, then `milieu`, then the stop-flag line.
    static QStringList encadre(QStringList milieu)
    {
        milieu.prepend("Guetteur démarré");
        milieu.append("Guetteur arrêté (drapeau de stop)");
        return milieu;
    }
    /// Runs the watcher; a safety stop after 40 passes keeps a broken loop from hanging the test.
    static void guetter(EnvironnementFactice &f)
    {
        auto action = f.entre_deux;
        // Wraps any hook the test set so that it still runs first; the forced stop only adds to
        // it.
        f.entre_deux = [action](int rang) {
            if (action)
                action(rang);
            // Pass 40 writes the stop flag even if the test never does, so a loop that ignores the
            // test's own stop still ends.
            if (rang >= 40)
                arreter();
        };
        driver_velinor::_guetteur(f.env());
    }

private slots:
    void initTestCase()
    {
        qputenv("LOCALAPPDATA", maison_.filePath("local").toLocal8Bit());
        qputenv("XDG_DATA_HOME", maison_.filePath("local").toLocal8Bit());
        // Confirms that the paths now resolve under the temporary folder before any test writes
        // there.
        QCOMPARE(chemins().FICHIER_SPOOL, maison_.filePath("local/Velinor/spool/velinor_spool.pdf"));
    }

    void init()
    {
        // Clears the spool, the prints, the log and any stop flag left by an earlier test.
        QVERIFY(QDir(driver_velinor::dossier_donnees()).removeRecursively());
        QVERIFY(QDir().mkpath(chemins().DOSSIER_SPOOL));
        // A config record naming the launcher and the program; the spool and impressions keys are
        // written but ignored by these assertions.
        QVERIFY(ecrire(chemins().FICHIER_CONFIG,
                       "{\n  \"lanceur\": \"" + lanceur_.toUtf8() + "\",\n  \"velinor\": \"" + velinor_.toUtf8()
                           + "\",\n  \"spool\": \"s\",\n  \"impressions\": \"i\"\n}"));
    }

    void deux_impressions_dans_la_meme_seconde()
    {
        EnvironnementFactice f;
        f.quand = QDateTime(QDate(2024, 3, 15), QTime(14, 26, 7));
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-premier"));
        // Pass 1 writes a second job once the first has been filed, with the clock still at
        // 14:26:07, so both names share one timestamp.
        f.entre_deux = [&](int rang) {
            if (rang == 1)
                QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-second"));
            if (rang == 3)
                arreter();
        };
        guetter(f);

        QVERIFY(!QFileInfo::exists(chemins().FICHIER_SPOOL));
        // The second print gets the suffix `_2`: 20240315_142607 is taken, so it becomes
        // impression_20240315_142607_2.pdf.
        QCOMPARE(impressions(), (QStringList{"impression_20240315_142607.pdf", "impression_20240315_142607_2.pdf"}));
        QCOMPARE(lire(recue("impression_20240315_142607.pdf")), QByteArray("%PDF-premier"));
        QCOMPARE(lire(recue("impression_20240315_142607_2.pdf")), QByteArray("%PDF-second"));
        // One 700 ms wait per pass; the stop written in the third gap ends the loop with no fourth
        // wait.
        QCOMPARE(f.attentes_ms, (std::vector<int>{700, 700, 700}));
        QCOMPARE(messages_journal(), encadre({"Impression reçue → impression_20240315_142607.pdf",
                                              "Impression reçue → impression_20240315_142607_2.pdf"}));
        QVERIFY(f.plateforme.mutex_pris);

        // Each print opens its own program, started as the record says.
        QCOMPARE(f.plateforme.lancements.size(), size_t(2));
        const PlateformeFactice::Lancement &l = f.plateforme.lancements[1];
        QCOMPARE(QString::fromStdString(l.executable), lanceur_);
        // The command line is the launcher followed by the filed print's full path, separated by
        // one space.
        QCOMPARE(QString::fromStdString(l.ligne), lanceur_ + ' ' + recue("impression_20240315_142607_2.pdf"));
        QCOMPARE(QString::fromStdString(l.dossier), QString("/opt/Vélinor app"));
        QVERIFY(!l.sans_fenetre);
    }

    void nom_unique_compte_a_partir_de_2()
    {
        const QDateTime quand(QDate(2024, 1, 2), QTime(3, 4, 5));
        QVERIFY(QDir().mkpath(chemins().DOSSIER_IMPRESSIONS));
        // With the folder empty, the plain timestamp name is returned.
        QCOMPARE(driver_velinor::_nom_unique(quand), recue("impression_20240102_030405.pdf"));
        QVERIFY(ecrire(recue("impression_20240102_030405.pdf"), "a"));
        QVERIFY(ecrire(recue("impression_20240102_030405_2.pdf"), "b"));
        // With the plain name and `_2` both taken, the next is `_3`; no `_1` is ever produced.
        QCOMPARE(driver_velinor::_nom_unique(quand), recue("impression_20240102_030405_3.pdf"));
        QCOMPARE(impressions().size(), 2); // only computed, nothing created
    }

    void spool_vide_jamais_deplace()
    {
        EnvironnementFactice f;
        // A zero-byte spool file counts as no job: it stays in place through all five passes, and
        // nothing is launched or logged.
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, ""));
        f.entre_deux = [](int rang) {
            if (rang == 5)
                arreter();
        };
        guetter(f);
        QVERIFY(QFileInfo::exists(chemins().FICHIER_SPOOL));
        QVERIFY(impressions().isEmpty());
        QVERIFY(f.plateforme.lancements.empty());
        QCOMPARE(f.attentes_ms.size(), size_t(5));
        QCOMPARE(messages_journal(), encadre({}));
    }

    void impression_en_cours_reprise_plus_tard()
    {
        // Windows keeps the spool file open while it writes the job: it cannot be moved yet.
        EnvironnementFactice f;
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-en cours"));
        // Keeps the spool file open, as the print system does while writing a job.
        FichierTenu tenu(chemins().FICHIER_SPOOL);
        QVERIFY(tenu.tenu());
        f.entre_deux = [&](int rang) {
            // During passes 1 and 2 the held file must stay untouched and nothing may be filed.
            if (rang <= 2) {
                QCOMPARE(lire(chemins().FICHIER_SPOOL), QByteArray("%PDF-en cours"));
                QVERIFY(impressions().isEmpty());
            }
            if (rang == 2)
                tenu.relacher();
            if (rang == 3)
                arreter();
        };
        guetter(f);
        QVERIFY(!QFileInfo::exists(chemins().FICHIER_SPOOL));
        QCOMPARE(impressions().size(), 1);
        QCOMPARE(lire(recue(impressions().at(0))), QByteArray("%PDF-en cours"));
        // Only 700 ms waits: a held file is simply retried, unlike an incident, which adds a 3000
        // ms wait.
        QCOMPARE(f.attentes_ms, (std::vector<int>{700, 700, 700})); // no incident
        QCOMPARE(messages_journal(), encadre({"Impression reçue → " + impressions().at(0)}));
    }

    void drapeau_laisse_l_impression_au_prochain_guetteur()
    {
        EnvironnementFactice f;
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-attend"));
        // The flag exists before the loop starts, so the loop ends before any wait and leaves the
        // job where it is.
        arreter();
        guetter(f);
        QCOMPARE(lire(chemins().FICHIER_SPOOL), QByteArray("%PDF-attend"));
        QVERIFY(impressions().isEmpty());
        QVERIFY(f.attentes_ms.empty());
        QVERIFY(f.plateforme.lancements.empty());
        QVERIFY(QFileInfo::exists(chemins().DRAPEAU_STOP)); // its writer removes it
        QCOMPARE(messages_journal(), encadre({}));
    }

    void second_guetteur_s_en_va_sans_rien_dire()
    {
        EnvironnementFactice f;
        // Another watcher holds the session lock: this one returns without waiting, without
        // creating a log and without touching the spool.
        f.plateforme.mutex_tenu = true;
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-pour l'autre"));
        guetter(f);
        QVERIFY(f.attentes_ms.empty());
        QVERIFY(!QFileInfo::exists(chemins().FICHIER_LOG));
        QVERIFY(QFileInfo::exists(chemins().FICHIER_SPOOL));
    }

    void vieilles_impressions_effacees_au_demarrage()
    {
        // A folder named like an old print; the cleanup must leave it alone, as checked at the
        // end.
        QVERIFY(QDir().mkpath(chemins().DOSSIER_IMPRESSIONS + "/impression_dossier.pdf"));
        const QDateTime maintenant = QDateTime::currentDateTime();
        struct Cas {
            const char *nom;
            int jours;
            bool reste;
        };
        // Only the two timestamp-named .pdf files aged 31 and 400 days are expected to go. The
        // other files stay, kept by their name, their extension or their 29-day age.
        const Cas cas[] = {
            {"impression_20240101_000000.pdf", 31, false},
            {"impression_20240101_000000_2.pdf", 400, false},
            {"impression_recente.pdf", 29, true},
            {"notes.pdf", 400, true},
            {"impression_20240101_000000.txt", 400, true},
            {"mon_impression_1.pdf", 400, true},
        };
        for (const Cas &c : cas) {
            QFile fichier(recue(c.nom));
            QVERIFY(fichier.open(QIODevice::WriteOnly));
            // Backdates the modification time by the row's number of days relative to `f.quand`.
            QVERIFY(fichier.setFileTime(maintenant.addDays(-c.jours), QFileDevice::FileModificationTime));
        }
        EnvironnementFactice f;
        f.quand = maintenant;
        // Stopping before the first pass shows that the cleanup runs at startup.
        arreter();
        guetter(f);
        for (const Cas &c : cas)
            QVERIFY2(QFileInfo::exists(recue(c.nom)) == c.reste, c.nom);
        QVERIFY(QFileInfo(recue("impression_dossier.pdf")).isDir());
    }

    void travaux_abandonnes_effaces()
    {
        // What a killed backend left in the spool folder goes, at the start and, for a watcher
        // that stays, an hour later; a job still being written and other files stay.
        const QDateTime maintenant = QDateTime::currentDateTime();
        const auto poser = [](const QString &nom, const QDateTime &quand) {
            QFile fichier(QDir(chemins().DOSSIER_SPOOL).filePath(nom));
            return fichier.open(QIODevice::WriteOnly) && fichier.write("%PDF-") == 5 && fichier.flush()
                && fichier.setFileTime(quand, QFileDevice::FileModificationTime);
        };
        const auto present = [](const QString &nom) {
            return QFileInfo::exists(QDir(chemins().DOSSIER_SPOOL).filePath(nom));
        };
        struct Cas {
            const char *nom;
            int minutes;
            bool reste_au_depart;
            bool reste_une_heure_apres;
        };
        // Only hidden `.velinor_spool.pdf.<n>.<n>.part` files are candidates. Those older than an
        // hour go (61 min at the start); a 59-minute file survives the start but not the check an
        // hour later.
        const Cas cas[] = {
            {".velinor_spool.pdf.12.345.part", 61, false, false},
            {".velinor_spool.pdf.13.346.part", 59, true, false},
            {".velinor_spool.pdf.14.347.part", 0, true, true}, // rewritten meanwhile, below
            {".autre.pdf.12.345.part", 600, true, true},
            {"velinor_spool.pdf.12.345.part", 600, true, true},
            {".velinor_spool.pdf.12.345.tmp", 600, true, true},
        };
        for (const Cas &c : cas)
            QVERIFY(poser(c.nom, maintenant.addSecs(-60 * c.minutes)));

        EnvironnementFactice f;
        f.quand = maintenant;
        f.entre_deux = [&](int rang) {
            if (rang == 1) {
                for (const Cas &c : cas)
                    QVERIFY2(present(c.nom) == c.reste_au_depart, c.nom);
                // Moves the clock 61 minutes: the 59-minute file becomes 120 minutes old, while
                // cases[2] is rewritten at the new time so its age stays 0.
                f.quand = maintenant.addSecs(61 * 60);
                QVERIFY(poser(cas[2].nom, f.quand));
            } else if (rang == 3) {
                arreter();
            }
        };
        guetter(f);
        for (const Cas &c : cas)
            QVERIFY2(present(c.nom) == c.reste_une_heure_apres, c.nom);
        QVERIFY(impressions().isEmpty());
    }

    void impression_rangee_meme_sans_programme_data()
    {
        QTest::addColumn<QByteArray>("fiche");
        QTest::addColumn<QString>("erreur_lancement");
        QTest::addColumn<QString>("raison");
        // Rows: missing record, truncated JSON, missing launcher key, and a platform launch error
        // with the record left as `init` wrote it ("keep").
        QTest::newRow("fiche absente") << QByteArray() << "" << "imprimante.json";
        QTest::newRow("fiche abîmée") << QByteArray("{\"lanceur\": ") << "" << "parse error";
        QTest::newRow("clé manquante") << QByteArray("{\"velinor\": \"/v\"}") << "" << "clé « lanceur » absente";
        QTest::newRow("lancement refusé") << QByteArray("keep") << "Accès refusé (5)" << "Accès refusé (5)";
    }
    void impression_rangee_meme_sans_programme()
    {
        QFETCH(QByteArray, fiche);
        QFETCH(QString, erreur_lancement);
        QFETCH(QString, raison);
        // An empty `fiche` deletes the record; "keep" leaves it; anything else replaces it.
        if (fiche.isEmpty())
            QVERIFY(QFile::remove(chemins().FICHIER_CONFIG));
        else if (fiche != "keep")
            QVERIFY(ecrire(chemins().FICHIER_CONFIG, fiche));
        EnvironnementFactice f;
        f.plateforme.erreur_lancement = erreur_lancement.toStdString();
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-x"));
        f.entre_deux = [](int rang) {
            if (rang == 2)
                arreter();
        };
        guetter(f);
        QCOMPARE(impressions().size(), 1);
        // Two plain 700 ms waits: failing to launch the program is not an incident, and the print
        // is still filed.
        QCOMPARE(f.attentes_ms, (std::vector<int>{700, 700})); // not an incident
        const QStringList journal = messages_journal();
        QCOMPARE(journal.size(), 4);
        // The third log line, between the reception and stop lines, must name the row's reason.
        QVERIFY2(journal[2].startsWith("Impossible de lancer Velinor : ") && journal[2].contains(raison),
                 qPrintable(journal[2]));
    }

    void incident_puis_reprise()
    {
        // The prints folder cannot be made (a file holds its name): the pass fails, the
        // watcher pauses 3 s more, then goes on and files the print once the way is clear.
        EnvironnementFactice f;
        // A file takes the prints folder's name, so the folder cannot be created and the first
        // pass fails.
        QVERIFY(ecrire(chemins().DOSSIER_IMPRESSIONS, "bouchon"));
        QVERIFY(ecrire(chemins().FICHIER_SPOOL, "%PDF-patient"));
        f.entre_deux = [&](int rang) {
            if (rang == 2)
                QVERIFY(QFile::remove(chemins().DOSSIER_IMPRESSIONS));
            if (rang == 4)
                arreter();
        };
        guetter(f);
        // The failed pass adds a 3000 ms wait. The blocker is removed in the second gap, the print
        // is filed on a later pass, and the stop comes in the fourth gap.
        QCOMPARE(f.attentes_ms, (std::vector<int>{3000, 700, 700, 700}));
        const QStringList journal = messages_journal();
        QCOMPARE(journal.size(), 4);
        QVERIFY2(journal[1].startsWith("Incident dans la boucle du guetteur : "), qPrintable(journal[1]));
        QVERIFY(journal[2].startsWith("Impression reçue → impression_"));
        QCOMPARE(impressions().size(), 1);
    }
};

QTEST_MAIN(TstGuetteur)
#include "tst_guetteur.moc"
