// The printer on Linux against a real CUPS daemon that the test starts on a socket of its
// own, with its own configuration, spool and backend folders: the system's CUPS is never
// asked nor changed. Installation and removal run the real elevated half (we are root),
// jobs go through CUPS's real filters and our backend, and the watcher's real loop files them.
//
// The printer belongs to a plain user, as it always does: the system user "velinor-essai"
// (created once if missing, and left in place for the next run) owns the spool folder and is
// the user the elevated half is told about through PKEXEC_UID, as pkexec would tell it.

#include "printer/driver_velinor.h"
#include "printer/plateforme_imprimante.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using driver_velinor::chemins;

namespace {

const QString VELINOR = QStringLiteral(VELINOR_BIN_DIR "/velinor");
const QString BACKEND = QStringLiteral(VELINOR_BIN_DIR "/velinor-cups");
const char *const USAGER_ESSAI = "velinor-essai";
const QByteArray TRAVAIL = "%PDF-1.4\n% un travail d'essai\n%%EOF\n";

/// The real Linux facilities, except that programs started for prints and the watcher are
/// only recorded, and the watcher's lock stays free (the test runs the loop in a thread and
/// must not hold the session's lock for the rest of its life).
class PlateformeEssai : public driver_velinor::Plateforme
{
public:
    explicit PlateformeEssai(driver_velinor::Plateforme &reelle) : reelle_(reelle) {}

    std::mutex verrou;
    std::vector<std::vector<std::string>> lancements;

    Systeme systeme() const override { return reelle_.systeme(); }
    std::string executable() override { return VELINOR.toStdString(); }
    std::string dossier_systeme() override { return reelle_.dossier_systeme(); }
    bool mutex_present(const std::string &nom) override { return reelle_.mutex_present(nom); }
    bool prendre_mutex(const std::string &) override { return true; }
    Sortie executer(const std::string &p, const std::string &l, int d) override { return reelle_.executer(p, l, d); }
    Elevation executer_eleve(const std::string &p, const std::vector<std::string> &a, const std::string &d,
                             int t) override
    {
        return reelle_.executer_eleve(p, a, d, t);
    }
    void lancer(const std::string &, const std::string &ligne, const std::string &, bool) override
    {
        std::lock_guard<std::mutex> garde(verrou);
        lancements.push_back(driver_velinor::_arguments_ligne(ligne));
    }
    void ecrire_valeur_utilisateur(const std::string &c, const std::string &n, const std::string &d) override
    {
        reelle_.ecrire_valeur_utilisateur(c, n, d);
    }
    void effacer_valeur_utilisateur(const std::string &c, const std::string &n) override
    {
        reelle_.effacer_valeur_utilisateur(c, n);
    }
    std::optional<std::vector<std::string>> imprimantes_locales() override { return reelle_.imprimantes_locales(); }
    void creer_dossier(const std::string &c) override { reelle_.creer_dossier(c); }
    void remplacer(const std::string &s, const std::string &d) override { reelle_.remplacer(s, d); }

private:
    driver_velinor::Plateforme &reelle_;
};

bool ecrire(const QString &chemin, const QByteArray &contenu)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size();
}

QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool posseder(const QString &chemin, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(chemin).constData(), uid, gid) == 0;
}

bool droits(const QString &chemin, mode_t mode)
{
    return ::chmod(QFile::encodeName(chemin).constData(), mode) == 0;
}

struct stat etat_de(const QString &chemin)
{
    struct stat etat {};
    if (::lstat(QFile::encodeName(chemin).constData(), &etat) != 0)
        etat.st_ino = 0;
    return etat;
}

/// Every file under `dossier`, hidden ones too, by name relative to it.
QStringList fichiers_sous(const QString &dossier)
{
    QStringList r;
    QDirIterator it(dossier, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(dossier).relativeFilePath(it.next());
    r.sort();
    return r;
}

int pages(const QString &pdf)
{
    QPdfDocument document;
    return document.load(pdf) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

} // namespace

class TstImprimanteCups : public QObject
{
    Q_OBJECT

    QTemporaryDir racine_;
    QString cups_;     ///< the daemon's own folders
    QString sources_;  ///< the documents printed
    QProcess cupsd_;
    uid_t uid_ = 0;   ///< the test user's
    gid_t gid_ = 0;
    driver_velinor::Environnement env_;
    std::unique_ptr<PlateformeEssai> plateforme_;

    QString socket() const { return cups_ + "/cups.sock"; }
    QString dossier_backends() const { return cups_ + "/bin/backend"; }
    QString entree_autostart() const { return racine_.filePath("config/autostart/velinor-guetteur.desktop"); }

    static QString lancer(const QString &programme, const QStringList &arguments, int *code = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programme, arguments);
        p.waitForFinished(60000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll());
    }
    static QString imprimer(const QString &fichier, const QString &usager = {})
    {
        int code = 0;
        QStringList arguments{"-d", "Velinor", fichier};
        if (!usager.isEmpty())
            arguments << "-U" << usager;
        const QString sortie = lancer("/usr/bin/lp", arguments, &code);
        return code == 0 ? QString() : sortie;
    }
    QString uri() const
    {
        return "velinor:" + chemins().FICHIER_SPOOL + "?uid=" + QString::number(uid_);
    }
    /// The test user, made once (a system account without home or shell) when missing.
    static bool usager_essai(uid_t &uid, gid_t &gid, QString &erreur)
    {
        if (!getpwnam(USAGER_ESSAI)) {
            int code = 0;
            erreur = lancer("/usr/sbin/useradd", {"--system", "--user-group", "--no-create-home", "--home-dir",
                                                  "/nonexistent", "--shell", "/usr/sbin/nologin", USAGER_ESSAI},
                            &code);
            // A run alongside may have made it meanwhile.
            if (code != 0 && !getpwnam(USAGER_ESSAI))
                return false;
        }
        const passwd *compte = getpwnam(USAGER_ESSAI);
        if (!compte || compte->pw_uid == 0)
            return false;
        uid = compte->pw_uid;
        gid = compte->pw_gid;
        return true;
    }
    /// Spool folders for the elevated half's checks, made at the first call: one of the test
    /// user's, one its group can change, and a link to the first one's parent. Empty on failure.
    QString partie() const
    {
        const QString base = racine_.filePath("partie");
        if (QFileInfo::exists(base))
            return base;
        for (const char *d : {"vrai/spool", "groupe/spool"})
            if (!QDir().mkpath(base + "/" + d) || !posseder(base + "/" + d, uid_, gid_))
                return {};
        if (!droits(base + "/vrai/spool", 0700) || !droits(base + "/groupe/spool", 0770)
            || !QFile::link(base + "/vrai", base + "/lien"))
            return {};
        return base;
    }
    /// The backend run by hand as CUPS runs it (as root), on a job file and a device URI.
    struct Livraison {
        int code = -1;
        QString erreurs;
    };
    static Livraison livrer(const QString &adresse, const QString &usager, const QString &travail)
    {
        QProcess p;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert("DEVICE_URI", adresse);
        p.setProcessEnvironment(environnement);
        p.start(BACKEND, {"42", usager, "essai", "1", "", travail});
        if (!p.waitForFinished(30000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
    }
    /// Waits until CUPS has no job left to print on the queue.
    static bool file_vide(int delai_ms = 30000)
    {
        QElapsedTimer montre;
        montre.start();
        while (montre.elapsed() < delai_ms) {
            if (lancer("/usr/bin/lpstat", {"-o", "Velinor"}).trimmed().isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString journal_cups() const { return QString::fromUtf8(lire(cups_ + "/log/error_log")); }

    bool demarrer_cups()
    {
        for (const char *d : {"conf", "spool", "cache", "state", "log", "bin/backend", "tmp"})
            if (!QDir().mkpath(cups_ + "/" + d))
                return false;
        // Filters run as lp: they must reach the daemon's folders and write temporaries.
        ::chmod(QFile::encodeName(racine_.path()).constData(), 0755);
        ::chmod(QFile::encodeName(cups_).constData(), 0755);
        ::chmod(QFile::encodeName(cups_ + "/tmp").constData(), 01777);
        // The system's filters, and its backends, under a server folder of our own.
        for (const QFileInfo &f : QDir("/usr/lib/cups").entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (f.fileName() != "backend" && !QFile::link(f.filePath(), cups_ + "/bin/" + f.fileName()))
                return false;
        // The machine's own backends, never a "velinor" left there: the test installs its own.
        for (const QFileInfo &f : QDir("/usr/lib/cups/backend").entryInfoList(QDir::Files))
            if (f.fileName() != "velinor")
                QFile::link(f.filePath(), dossier_backends() + "/" + f.fileName());
        const QByteArray conf = "Listen " + socket().toUtf8() + "\n"
            "LogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
            "JobRetryInterval 1\n"
            "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
            "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
        const QByteArray fichiers = "ServerRoot " + cups_.toUtf8() + "/conf\n"
            "RequestRoot " + cups_.toUtf8() + "/spool\n"
            "CacheDir " + cups_.toUtf8() + "/cache\n"
            "StateDir " + cups_.toUtf8() + "/state\n"
            "TempDir " + cups_.toUtf8() + "/tmp\n"
            "ServerBin " + cups_.toUtf8() + "/bin\n"
            "DataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
            "AccessLog " + cups_.toUtf8() + "/log/access_log\n"
            "ErrorLog " + cups_.toUtf8() + "/log/error_log\n"
            "PageLog " + cups_.toUtf8() + "/log/page_log\n"
            "FileDevice No\n";
        if (!ecrire(cups_ + "/conf/cupsd.conf", conf) || !ecrire(cups_ + "/conf/cups-files.conf", fichiers))
            return false;
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start("/usr/sbin/cupsd", {"-f", "-c", cups_ + "/conf/cupsd.conf", "-s", cups_ + "/conf/cups-files.conf"});
        if (!cupsd_.waitForStarted(5000))
            return false;
        QElapsedTimer montre;
        montre.start();
        while (montre.elapsed() < 10000) {
            if (QFileInfo::exists(socket()) && lancer("/usr/bin/lpstat", {"-r"}).contains("scheduler is running"))
                return true;
            if (cupsd_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    /// Runs the watcher's real loop in a thread until `fini` says so, then stops it by its flag.
    template<typename Fin>
    bool guetter(Fin fini, int delai_ms = 40000)
    {
        std::thread guetteur([this] { driver_velinor::_guetteur(env_); });
        QElapsedTimer montre;
        montre.start();
        bool ok = false;
        while (!(ok = fini()) && montre.elapsed() < delai_ms)
            QThread::msleep(100);
        ecrire(chemins().DRAPEAU_STOP, "stop");
        guetteur.join();
        QFile::remove(chemins().DRAPEAU_STOP);
        return ok;
    }

    QStringList recues() const
    {
        QStringList r;
        std::lock_guard<std::mutex> garde(plateforme_->verrou);
        // The launcher named in the record, with the filed print.
        for (const auto &l : plateforme_->lancements)
            if (l.size() == 2 && l[0] == VELINOR.toStdString() && l[1] != driver_velinor::ARG_GUETTEUR)
                r << QString::fromStdString(l[1]);
        return r;
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("CUPS test skipped: creating a queue on a private cupsd needs root (geteuid() != 0)");
        for (const char *programme : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat",
                                      "/usr/lib/cups/filter/texttopdf", "/usr/lib/cups/filter/gstopdf"})
            if (!QFileInfo(programme).isExecutable())
                QSKIP(qPrintable(QStringLiteral("CUPS test skipped: %1 missing (scripts/deps.sh installs cups, "
                                                "cups-filters, ghostscript)").arg(programme)));
        QVERIFY(racine_.isValid());
        cups_ = racine_.filePath("cups");
        sources_ = racine_.filePath("sources");
        QVERIFY(QDir().mkpath(sources_));
        qputenv("HOME", racine_.filePath("maison").toUtf8());
        qputenv("XDG_DATA_HOME", racine_.filePath("donnees").toUtf8());
        qputenv("XDG_CONFIG_HOME", racine_.filePath("config").toUtf8());
        qputenv("CUPS_SERVER", socket().toUtf8());
        qputenv("CUPS_SERVERBIN", (cups_ + "/bin").toUtf8());
        QCOMPARE(driver_velinor::dossier_donnees(), racine_.filePath("donnees/Velinor"));
        QString erreur;
        if (!usager_essai(uid_, gid_, erreur))
            QSKIP(qPrintable("CUPS test skipped: no test user " + QString(USAGER_ESSAI) + ":\n" + erreur));
        // The spool folder is the user's; the elevated half learns who installs as from pkexec.
        QVERIFY(QDir().mkpath(chemins().DOSSIER_SPOOL));
        QVERIFY(posseder(chemins().DOSSIER_SPOOL, uid_, gid_));
        qputenv("PKEXEC_UID", QByteArray::number(uid_));
        if (!demarrer_cups())
            QSKIP(qPrintable("CUPS test skipped: the private cupsd did not start:\n"
                             + QString::fromLocal8Bit(cupsd_.readAll()) + journal_cups()));

        env_ = driver_velinor::Environnement::systeme();
        plateforme_ = std::make_unique<PlateformeEssai>(*env_.plateforme);
        env_.plateforme = plateforme_.get();
    }

    void cleanupTestCase()
    {
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000))
                cupsd_.kill();
        }
    }

    void installation()
    {
        // A backend of an earlier version lies there: it is replaced.
        QVERIFY(ecrire(dossier_backends() + "/velinor", "#!/bin/sh\nexit 0\n"));
        QVERIFY(droits(dossier_backends() + "/velinor", 0700));
        QVERIFY(!driver_velinor::imprimante_installee(env_));
        const driver_velinor::Resultat r = driver_velinor::installer(env_);
        QVERIFY2(r.succes, qPrintable(r.message + "\n" + QString::fromUtf8(lire(chemins().FICHIER_LOG))));
        QVERIFY(driver_velinor::imprimante_installee(env_));
        // What the elevated half said reached this user's log through its caller.
        QVERIFY(QString::fromUtf8(lire(chemins().FICHIER_LOG)).contains("Partie élevée : file d'impression CUPS créée"));

        // The queue, on our backend, with the spool file and its user in its device URI.
        const QString etat = lancer("/usr/bin/lpstat", {"-p", "-v"});
        QVERIFY2(etat.contains("printer Velinor is idle.  enabled"), qPrintable(etat));
        QVERIFY2(etat.contains("device for Velinor: " + uri() + "\n"), qPrintable(etat));
        // The backend was placed from the program's own files, owner-only, so CUPS runs it as root.
        const struct stat backend = etat_de(dossier_backends() + "/velinor");
        QVERIFY(S_ISREG(backend.st_mode));
        QCOMPARE(backend.st_mode & 07777, mode_t(0700));
        QCOMPARE(backend.st_uid, uid_t(0));
        QCOMPARE(lire(dossier_backends() + "/velinor"), lire(BACKEND));

        // The logon start, a valid desktop entry; and the watcher started right away.
        const QByteArray entree = lire(entree_autostart());
        QVERIFY2(entree.contains("Exec=\"" + VELINOR.toUtf8() + "\" \"--guetteur\"\n"), entree.constData());
        int code = 0;
        const QString validation = lancer("/usr/bin/desktop-file-validate", {entree_autostart()}, &code);
        QVERIFY2(code == 0, qPrintable(validation));
        QCOMPARE(plateforme_->lancements.size(), size_t(1));
        QCOMPARE(plateforme_->lancements[0], (std::vector<std::string>{VELINOR.toStdString(), "--guetteur"}));
    }

    void impressions_recues()
    {
        // A PDF of 3 pages, a PostScript file of 2 and a text file of 1, then the PDF again,
        // then the text by someone claiming to be root: each arrives as a PDF of its own, none
        // over another, and every one written as the printer's user.
        const QString pdf = sources_ + "/trois pages.pdf";
        {
            QPdfWriter writer(pdf);
            QPainter peintre(&writer);
            for (int i = 1; i <= 3; ++i) {
                peintre.drawText(200, 200, QStringLiteral("Page %1").arg(i));
                if (i < 3)
                    writer.newPage();
            }
        }
        QVERIFY(ecrire(sources_ + "/deux.ps",
                       "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n"
                       "%%Page: 1 1\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Un) show showpage\n"
                       "%%Page: 2 2\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Deux) show showpage\n"
                       "%%EOF\n"));
        QVERIFY(ecrire(sources_ + "/texte.txt", "Bonjour Velinor\nune seconde ligne\n"));

        plateforme_->lancements.clear();
        for (const QString &f : {pdf, sources_ + "/deux.ps", sources_ + "/texte.txt", pdf})
            QCOMPARE(imprimer(f), QString());
        QCOMPARE(imprimer(sources_ + "/texte.txt", "root"), QString());
        QVERIFY2(guetter([this] { return recues().size() >= 5; }), qPrintable(journal_cups()));
        QVERIFY(file_vide());

        const QStringList r = recues();
        QCOMPARE(r.size(), 5);
        QList<int> comptes;
        for (const QString &chemin : r) {
            QCOMPARE(QFileInfo(chemin).absolutePath(), chemins().DOSSIER_IMPRESSIONS);
            QVERIFY2(QRegularExpression("^impression_\\d{8}_\\d{6}(_\\d+)?\\.pdf$")
                         .match(QFileInfo(chemin).fileName()).hasMatch(), qPrintable(chemin));
            comptes << pages(chemin);
            const struct stat etat = etat_de(chemin);
            QCOMPARE(etat.st_uid, uid_);
            QCOMPARE(etat.st_gid, gid_);
        }
        QCOMPARE(comptes, (QList<int>{3, 2, 1, 3, 1}));
        QCOMPARE(QDir(chemins().DOSSIER_IMPRESSIONS).entryList(QDir::Files).size(), 5);
        // Nothing left half-written in the spool folder.
        QCOMPARE(QDir(chemins().DOSSIER_SPOOL).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    void deux_travaux_sans_guetteur()
    {
        // Without a watcher the second job waits for the spool file to be free instead of
        // replacing the first: both are filed once a watcher comes.
        plateforme_->lancements.clear();
        QCOMPARE(imprimer(sources_ + "/texte.txt"), QString());
        QCOMPARE(imprimer(sources_ + "/deux.ps"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(chemins().FICHIER_SPOOL).size() > 0, 20000);
        QVERIFY(guetter([this] { return recues().size() >= 2; }));
        QVERIFY(file_vide());
        const QStringList r = recues();
        QCOMPARE(r.size(), 2);
        QCOMPARE(pages(r[0]), 1);
        QCOMPARE(pages(r[1]), 2);
    }

    void dossier_refuse_data()
    {
        QTest::addColumn<bool>("lien");
        QTest::newRow("dossier d'un autre utilisateur") << false;
        QTest::newRow("lien à la place du dossier") << true;
    }
    void dossier_refuse()
    {
        QFETCH(bool, lien);
        const QString spool = chemins().DOSSIER_SPOOL;
        const QString ailleurs = racine_.filePath("ailleurs");
        QVERIFY(QDir().mkpath(ailleurs));
        QVERIFY(posseder(ailleurs, uid_, gid_));
        if (lien) {
            QVERIFY(QDir(spool).removeRecursively());
            QVERIFY(QFile::link(ailleurs, spool));
        } else {
            QVERIFY(posseder(spool, 65534, 65534));
        }
        const int lignes_avant = journal_cups().count('\n');
        QCOMPARE(imprimer(sources_ + "/texte.txt"), QString());
        QVERIFY(file_vide());
        const QStringList nouvelles = journal_cups().split('\n').mid(lignes_avant);

        QCOMPARE(QDir(ailleurs).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QCOMPARE(QDir(lien ? ailleurs : spool).entryList(QDir::Files | QDir::Hidden).size(), 0);
        // CUPS escapes the log's quotes and accents: plain words are looked for.
        const QString attendu = lien ? "un lien" : "appartient pas";
        QVERIFY2(!nouvelles.filter(attendu).isEmpty(), qPrintable(nouvelles.join('\n')));
        QVERIFY2(!nouvelles.filter("Job aborted").isEmpty(), qPrintable(nouvelles.join('\n')));

        if (lien)
            QVERIFY(QFile::remove(spool) && QDir().mkpath(spool));
        QVERIFY(posseder(spool, uid_, gid_));
        // The queue keeps printing afterwards.
        QVERIFY(lancer("/usr/bin/lpstat", {"-p", "Velinor"}).contains("enabled"));
    }

    void backend_refus_data()
    {
        QTest::addColumn<QString>("usager");      // the name the job claims
        QTest::addColumn<int>("proprietaire");    // of the spool folder; -1: the test user
        QTest::addColumn<int>("groupe");          // of the spool folder; -1: the test user's
        QTest::addColumn<int>("mode");            // of the spool folder
        QTest::addColumn<int>("mode_parent");     // of the folder above it
        QTest::addColumn<QString>("lien");        // "", "composant" (a folder above), "dossier" (itself)
        QTest::addColumn<QString>("uid_uri");     // "essai", a number, or "" (no user: an old queue)
        QTest::addColumn<bool>("accepte");
        QTest::addColumn<QString>("motif");       // in the backend's messages
        QTest::newRow("accepté") << "lp" << -1 << -1 << 0700 << 0755 << "" << "essai" << true
                                 << "déposé pour velinor-essai";
        QTest::newRow("nom réclamé root: écrit comme l'utilisateur de l'URI")
            << "root" << -1 << -1 << 0700 << 0755 << "" << "essai" << true << "de « root », déposé pour velinor-essai";
        QTest::newRow("dossier au-dessus modifiable par tous mais collant")
            << "lp" << -1 << -1 << 0755 << 01777 << "" << "essai" << true << "déposé pour";
        QTest::newRow("composant lié") << "lp" << -1 << -1 << 0700 << 0755 << "composant" << "essai" << false
                                       << "est un lien";
        QTest::newRow("dossier lié") << "lp" << -1 << -1 << 0700 << 0755 << "dossier" << "essai" << false
                                     << "est un lien";
        QTest::newRow("dossier modifiable par le groupe") << "lp" << -1 << -1 << 0770 << 0755 << "" << "essai"
                                                          << false << "modifiable par d'autres que son propriétaire";
        QTest::newRow("dossier d'un autre") << "lp" << 65534 << -1 << 0700 << 0755 << "" << "essai" << false
                                            << "n'appartient pas";
        QTest::newRow("dossier au-dessus modifiable par tous") << "lp" << -1 << -1 << 0700 << 0777 << "" << "essai"
                                                               << false << "est modifiable par d'autres";
        QTest::newRow("URI de root") << "root" << 0 << 0 << 0700 << 0755 << "" << "0" << false
                                     << "jamais un travail en tant que root";
        QTest::newRow("URI sans utilisateur") << "lp" << -1 << -1 << 0700 << 0755 << "" << "" << false
                                              << "adresse de périphérique invalide";
        QTest::newRow("groupe étranger sur le fichier") << "lp" << -1 << 65534 << 02700 << 0755 << "" << "essai"
                                                        << false << "ne prendrait pas le groupe";
    }
    void backend_refus()
    {
        // The backend run by hand as CUPS runs it, as root, against real folders.
        QFETCH(QString, usager);
        QFETCH(int, proprietaire);
        QFETCH(int, groupe);
        QFETCH(int, mode);
        QFETCH(int, mode_parent);
        QFETCH(QString, lien);
        QFETCH(QString, uid_uri);
        QFETCH(bool, accepte);
        QFETCH(QString, motif);
        static int rang = 0;
        const QString base = racine_.filePath(QStringLiteral("livraisons/%1").arg(++rang));
        const QString spool = base + "/vrai/spool";
        QVERIFY(QDir().mkpath(spool));
        QVERIFY(droits(racine_.filePath("livraisons"), 0755) && droits(base, 0755));
        QVERIFY(posseder(spool, proprietaire < 0 ? uid_ : uid_t(proprietaire), groupe < 0 ? gid_ : gid_t(groupe)));
        QVERIFY(droits(spool, mode_t(mode)) && droits(base + "/vrai", mode_t(mode_parent)));
        QString chemin = spool;
        if (lien == "composant") {
            QVERIFY(QFile::link(base + "/vrai", base + "/lien"));
            chemin = base + "/lien/spool";
        } else if (lien == "dossier") {
            QVERIFY(QFile::link(spool, base + "/spool_lien"));
            chemin = base + "/spool_lien";
        }
        // CUPS's job file is root's alone: the backend opens it before it becomes the user.
        const QString travail = base + "/travail.pdf";
        QVERIFY(ecrire(travail, TRAVAIL) && droits(travail, 0600));
        QString adresse = "velinor:" + QString::fromLatin1(QUrl::toPercentEncoding(chemin + "/velinor_spool.pdf", "/"));
        if (!uid_uri.isEmpty())
            adresse += "?uid=" + (uid_uri == "essai" ? QString::number(uid_) : uid_uri);

        const Livraison l = livrer(adresse, usager, travail);
        QVERIFY2(l.erreurs.contains(motif), qPrintable(l.erreurs));
        QCOMPARE(l.code, accepte ? 0 : 1);
        QVERIFY(QFile::remove(travail));
        if (!accepte) {
            QCOMPARE(fichiers_sous(base), QStringList());
            return;
        }
        QCOMPARE(fichiers_sous(base), QStringList{"vrai/spool/velinor_spool.pdf"});
        const struct stat etat = etat_de(spool + "/velinor_spool.pdf");
        QCOMPARE(etat.st_uid, uid_);
        QCOMPARE(etat.st_gid, gid_);
        QCOMPARE(etat.st_mode & 07777, mode_t(0600));
        QCOMPARE(lire(spool + "/velinor_spool.pdf"), TRAVAIL);
    }

    void backend_interrompu()
    {
        // A job cancelled in CUPS: SIGTERM while the job is being written leaves nothing behind.
        const QString spool = racine_.filePath("interrompu/spool");
        QVERIFY(QDir().mkpath(spool));
        QVERIFY(droits(racine_.filePath("interrompu"), 0755));
        QVERIFY(posseder(spool, uid_, gid_) && droits(spool, 0700));
        QProcess p;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert("DEVICE_URI", "velinor:" + spool + "/velinor_spool.pdf?uid=" + QString::number(uid_));
        p.setProcessEnvironment(environnement);
        p.start(BACKEND, {"43", "lp", "essai", "1", ""});
        QVERIFY(p.waitForStarted());
        p.write(TRAVAIL);
        QTRY_VERIFY_WITH_TIMEOUT(fichiers_sous(spool).size() == 1 && fichiers_sous(spool)[0].endsWith(".part"), 20000);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(fichiers_sous(spool), QStringList());
    }

    void partie_elevee_refus_data()
    {
        QTest::addColumn<QString>("chemin"); // under the row's folder unless it starts with '!'
        QTest::addColumn<qint64>("uid");      // -2: the test user
        QTest::addColumn<QString>("motif");   // empty: accepted
        QTest::newRow("accepté") << "vrai/spool/velinor_spool.pdf" << qint64(-2) << "";
        QTest::newRow("relatif") << "!vrai/spool/velinor_spool.pdf" << qint64(-2) << "refusé";
        QTest::newRow("remontée") << "vrai/spool/../spool/velinor_spool.pdf" << qint64(-2) << "refusé";
        QTest::newRow("autre nom") << "vrai/spool/.bashrc" << qint64(-2) << "refusé";
        QTest::newRow("pour root") << "vrai/spool/velinor_spool.pdf" << qint64(0) << "pour root";
        QTest::newRow("utilisateur illisible") << "vrai/spool/velinor_spool.pdf" << qint64(-1) << "illisible";
        QTest::newRow("dossier d'un autre") << "vrai/spool/velinor_spool.pdf" << qint64(65534) << "n'appartient pas|inconnu";
        QTest::newRow("composant lié") << "lien/spool/velinor_spool.pdf" << qint64(-2) << "est un lien";
        QTest::newRow("modifiable par le groupe") << "groupe/spool/velinor_spool.pdf" << qint64(-2) << "modifiable";
    }
    void partie_elevee_refus()
    {
        QFETCH(QString, chemin);
        QFETCH(qint64, uid);
        QFETCH(QString, motif);
        const QString base = partie();
        QVERIFY(!base.isEmpty());
        const QString spool = chemin.startsWith('!') ? chemin.mid(1) : base + "/" + chemin;
        const QString refus = driver_velinor::_refus_spool(spool, uid == -2 ? qint64(uid_) : uid);
        if (motif.isEmpty())
            QCOMPARE(refus, QString());
        else
            QVERIFY2(refus.contains(QRegularExpression(motif)), qPrintable(refus));
    }

    void partie_elevee_refuse_sans_rien_changer()
    {
        // The real elevated half: a spool path through a link, then a caller that is root
        // itself; both refused with their own code, the queue left as it was.
        const QString base = partie();
        QVERIFY(!base.isEmpty());
        const QString lie = base + "/lien/spool/velinor_spool.pdf";
        for (const bool par_pkexec : {true, false}) {
            QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
            if (!par_pkexec)
                environnement.remove("PKEXEC_UID");
            QProcess p;
            p.setProcessEnvironment(environnement);
            p.start(VELINOR, {driver_velinor::ARG_ADMIN_INSTALLER, par_pkexec ? lie : chemins().FICHIER_SPOOL});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 5);
            const QString erreurs = QString::fromUtf8(p.readAllStandardError());
            QVERIFY2(erreurs.contains(par_pkexec ? "est un lien" : "pour root"), qPrintable(erreurs));
            QVERIFY(lancer("/usr/bin/lpstat", {"-v", "Velinor"}).contains(uri() + "\n"));
        }

        // Who asks: PKEXEC_UID as pkexec writes it, else the caller itself (root here).
        qputenv("PKEXEC_UID", "1234");
        QCOMPARE(driver_velinor::_uid_demandeur(), qint64(1234));
        qputenv("PKEXEC_UID", "12a");
        QCOMPARE(driver_velinor::_uid_demandeur(), qint64(-1));
        qunsetenv("PKEXEC_UID");
        QCOMPARE(driver_velinor::_uid_demandeur(), qint64(0));
        qputenv("PKEXEC_UID", QByteArray::number(uid_));
    }

    void placer_backend_data()
    {
        QTest::addColumn<bool>("source_a_l_usager");
        QTest::addColumn<int>("mode_dossier_source");
        QTest::addColumn<bool>("source_liee");
        QTest::addColumn<QString>("cible"); // "absente", "autre" (an older backend), "pareille"
        QTest::addColumn<bool>("accepte");
        QTest::newRow("placé") << false << 0755 << false << "absente" << true;
        QTest::newRow("remplacé") << false << 0755 << false << "autre" << true;
        QTest::newRow("déjà en place, laissé") << false << 0755 << false << "pareille" << true;
        QTest::newRow("source d'un utilisateur") << true << 0755 << false << "autre" << false;
        QTest::newRow("dossier de la source modifiable par le groupe") << false << 0775 << false << "autre" << false;
        QTest::newRow("source liée") << false << 0755 << true << "autre" << false;
    }
    void placer_backend()
    {
        QFETCH(bool, source_a_l_usager);
        QFETCH(int, mode_dossier_source);
        QFETCH(bool, source_liee);
        QFETCH(QString, cible);
        QFETCH(bool, accepte);
        static int rang = 0;
        const QString base = racine_.filePath(QStringLiteral("placer/%1").arg(++rang));
        QVERIFY(QDir().mkpath(base + "/source") && QDir().mkpath(base + "/cups"));
        const QString source = base + "/source/velinor-cups";
        const QString installe = base + "/cups/velinor";
        const QByteArray octets = lire(BACKEND);
        QVERIFY(!octets.isEmpty());
        if (source_liee) {
            QVERIFY(QFile::link(BACKEND, source));
        } else {
            QVERIFY(ecrire(source, octets) && droits(source, 0755));
            if (source_a_l_usager)
                QVERIFY(posseder(source, uid_, gid_));
        }
        QVERIFY(droits(base + "/source", mode_t(mode_dossier_source)));
        const QByteArray avant = cible == "pareille" ? octets : "#!/bin/sh\nexit 0\n";
        if (cible != "absente")
            QVERIFY(ecrire(installe, avant) && droits(installe, 0700));
        const ino_t inode = etat_de(installe).st_ino;

        QCOMPARE(driver_velinor::_placer_backend(source, base + "/cups"), accepte);
        if (!accepte) {
            QCOMPARE(lire(installe), avant);
            return;
        }
        QCOMPARE(lire(installe), octets);
        const struct stat etat = etat_de(installe);
        QCOMPARE(etat.st_mode & 07777, mode_t(0700));
        QCOMPARE(etat.st_uid, uid_t(0));
        QCOMPARE(etat.st_ino == inode, cible == "pareille");
        QCOMPARE(QDir(base + "/cups").entryList(QDir::Files | QDir::Hidden), QStringList{"velinor"});
    }

    void partie_elevee_sans_fichier_chez_l_utilisateur()
    {
        // Run as root with a user's folders in its environment (as a plain sudo may leave
        // them), the elevated half writes nothing there: it says its lines to its caller.
        const QString maison = racine_.filePath("maison_intacte");
        QVERIFY(QDir().mkpath(maison));
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert("HOME", maison);
        environnement.insert("XDG_DATA_HOME", maison + "/donnees");
        QProcess p;
        p.setProcessEnvironment(environnement);
        p.start(VELINOR, {driver_velinor::ARG_ADMIN_INSTALLER, chemins().FICHIER_SPOOL});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("Partie élevée : file d'impression CUPS créée"));
        QCOMPARE(QDir(maison).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(lancer("/usr/bin/lpstat", {"-v", "Velinor"}).contains(uri()));
    }

    void desinstallation()
    {
        const driver_velinor::Resultat r = driver_velinor::desinstaller(env_);
        QVERIFY2(r.succes, qPrintable(r.message));
        QVERIFY(!driver_velinor::imprimante_installee(env_));
        QVERIFY(!lancer("/usr/bin/lpstat", {"-e"}).contains("Velinor"));
        QVERIFY(!QFileInfo::exists(entree_autostart()));
        QVERIFY(!QFileInfo::exists(chemins().DRAPEAU_STOP));
        // The received prints stay.
        QCOMPARE(QDir(chemins().DOSSIER_IMPRESSIONS).entryList(QDir::Files).size(), 7);
    }

    void un_seul_guetteur_par_session()
    {
        // The real program: the first watcher holds the lock, a second one ends at once
        // without a word, and the stop flag ends the first.
        QFile::remove(chemins().FICHIER_LOG);
        QProcess premier;
        premier.start(VELINOR, {"--guetteur"});
        QVERIFY(premier.waitForStarted());
        const driver_velinor::Environnement systeme = driver_velinor::Environnement::systeme();
        QTRY_VERIFY_WITH_TIMEOUT(driver_velinor::guetteur_actif(systeme), 10000);

        QProcess second;
        QElapsedTimer montre;
        montre.start();
        second.start(VELINOR, {"--guetteur"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(premier.state() == QProcess::Running);

        QVERIFY(ecrire(chemins().DRAPEAU_STOP, "stop"));
        QVERIFY(premier.waitForFinished(5000));
        QFile::remove(chemins().DRAPEAU_STOP);
        QVERIFY(!driver_velinor::guetteur_actif(systeme));
        const QString log = QString::fromUtf8(lire(chemins().FICHIER_LOG));
        QCOMPARE(log.count("Guetteur démarré"), 1);
        QCOMPARE(log.count("Guetteur arrêté (drapeau de stop)"), 1);
    }

    void commandes_sans_fenetre()
    {
        // --installer-imprimante and --desinstaller-imprimante: the message, and 0 or 1.
        QProcess p;
        p.start(VELINOR, {"--installer-imprimante"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("L'imprimante « Velinor » est installée."));
        QVERIFY(lancer("/usr/bin/lpstat", {"-e"}).contains("Velinor"));

        // The watcher that installation started runs until removal stops it.
        QTRY_VERIFY_WITH_TIMEOUT(driver_velinor::guetteur_actif(driver_velinor::Environnement::systeme()), 10000);
        p.start(VELINOR, {"--desinstaller-imprimante"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("L'imprimante « Velinor » a été désinstallée."));
        QVERIFY(!lancer("/usr/bin/lpstat", {"-e"}).contains("Velinor"));
        QVERIFY(!driver_velinor::guetteur_actif(driver_velinor::Environnement::systeme()));

        // Refused: the elevated half fails when CUPS cannot take the queue.
        qputenv("CUPS_SERVER", racine_.filePath("absent.sock").toUtf8());
        p.start(VELINOR, {"--installer-imprimante"});
        QVERIFY(p.waitForFinished(60000));
        qputenv("CUPS_SERVER", socket().toUtf8());
        QCOMPARE(p.exitCode(), 1);
        const QString erreur = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(erreur.contains("La création de l'imprimante « Velinor » a échoué."), qPrintable(erreur));
        QVERIFY(!driver_velinor::guetteur_actif(driver_velinor::Environnement::systeme()));
        QFile::remove(entree_autostart());
    }
};

QTEST_MAIN(TstImprimanteCups)
#include "tst_imprimante_cups.moc"
