/*
 * Tests the import pipeline from several sides. LoadWorker::run is called straight on the test
 * thread with a fake reader that behaves by file name, which covers error lines, page numbering,
 * lock handling through temporary copies, and cleanup of those copies. Chargement runs whole
 * batches on its own thread and reports through termine, including stops, readers that ignore a
 * stop, and read-ahead by helper threads. aiguillage::charger is checked on real image files:
 * content sniffing, damaged data, size limits and EXIF orientation. main doubles as a child
 * process that checks a clean exit while an abandoned reader is still running.
 */
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/erreurs.h"
#include "import/origines.h"
#include "import/prelecture.h"
#include "import/reception.h"
#include "import/workers.h"
#include "support/dossiers.h"

#include "support/pages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An ordinary user's rights for as long as it lives: the suite runs as root,
// who reads every file, so the effective user and group become nobody meanwhile.
class DroitsOrdinaires
{
public:
    // root_ records whether the effective user is 0. ok_ is true when not root, or when both drops
    // succeed. The group is changed first because once the effective user is nobody, setegid to
    // another group is no longer permitted.
    DroitsOrdinaires()
        : root_(geteuid() == 0), ok_(!root_ || (setegid(NOBODY) == 0 && seteuid(NOBODY) == 0))
    {
    }
    // The user is restored before the group, since setegid(0) needs an effective user of 0. When
    // the object was built without root nothing was changed, so nothing is restored.
    ~DroitsOrdinaires()
    {
        if (root_) {
            (void)seteuid(0);
            (void)setegid(0);
        }
    }
    // Copying is forbidden so the rights are dropped and restored exactly once, by a single owner.
    DroitsOrdinaires(const DroitsOrdinaires &) = delete;
    DroitsOrdinaires &operator=(const DroitsOrdinaires &) = delete;
    bool ok() const { return ok_; }

    // The same value is used as both user id and group id.
    static constexpr uid_t NOBODY = 65534;

private:
    const bool root_;
    const bool ok_;
};

// The fake reader returns green pages for copies and blue otherwise, so a test can tell which file
// was actually read.
QImage page(QColor couleur = Qt::blue)
{
    QImage i(4, 3, QImage::Format_RGB32);
    i.fill(couleur);
    return i;
}

// Lists files matching velinor_ro_* in the temp folder. Tests expect an empty list, which proves
// every temporary copy was removed once read.
QStringList copies_restantes()
{
    return QDir::temp().entryList({"velinor_ro_*"}, QDir::Files);
}

// Behaves by the file's base name; a "velinor_ro_" copy always reads.
Resultat faux_lecteur(const QString &chemin)
{
    // completeBaseName drops only the last suffix, so "verrou_absent.png" gives "verrou_absent".
    // The prefix checks below then match verrou, verrou12 and verrou_absent alike.
    const QString nom = QFileInfo(chemin).completeBaseName();
    // This check comes before the lock checks. A copy of verrou.png is named velinor_ro_…, so
    // after the lock the worker copies the file and this branch returns one page.
    if (nom.startsWith("velinor_ro_"))
        return {page(Qt::green)};
    if (nom == "trois")
        return {page(), page(), page()};
    if (nom == "nulles")
        return {page(), QImage(), page()};
    if (nom == "vide")
        return {};
    if (nom == "toutes_nulles")
        return {QImage(), QImage()};
    if (nom == "abime")
        throw ErreurLecture("fichier abîmé\nseconde ligne");
    if (nom == "refuse")
        throw ErreurAcces("lecture impossible : disque absent", false);
    if (nom.startsWith("verrou"))
        throw ErreurAcces("accès refusé", true);
    // A plain runtime_error whose text mentions the file being used counts as a lock in the table
    // below (one page expected), as does the "LOCKED" ErreurLecture and an ErreurAcces carrying
    // the same "being used" text with a false flag.
    if (nom.startsWith("occupe"))
        throw std::runtime_error("The process cannot access the file because it is being used by another process");
    if (nom == "acces_occupe")
        throw ErreurAcces("The process cannot access the file because it is being used by another process.", false);
    if (nom == "locked")
        throw ErreurLecture("File is LOCKED");
    // The table expects this to become the line "mémoire insuffisante pour ouvrir ce fichier"
    // rather than an escaping exception.
    if (nom == "memoire")
        throw std::bad_alloc();
    // Any other name yields one blue page.
    return {page()};
}

} // namespace

namespace {

// When main receives this as its first argument, it runs the child scenario instead of the test
// suite.
const char *const ROLE_SORTIE = "--sortie-pendant-un-lecteur";

/// A reader deaf to stops, busy for `ms` milliseconds, then one red page.
LoadWorker::Loader lecteur_sourd(int ms, std::shared_ptr<std::atomic<int>> appels)
{
    // The counter is shared, so the caller can still read it after the thread is abandoned or the
    // Chargement deleted. The loop sleeps in 10 ms steps and never checks for a stop.
    return [ms, appels](const QString &) {
        ++*appels;
        QDeadlineTimer fin(ms);
        while (!fin.hasExpired())
            QThread::msleep(10);
        QImage page(4, 4, QImage::Format_RGB32);
        page.fill(Qt::red);
        return Resultat{page};
    };
}

// The program ends while an abandoned reader still runs: it must end at once, cleanly.
int sortie_pendant_un_lecteur(int argc, char **argv)
{
    // The Chargement is parented to the application, so it is destroyed with it while the
    // 60-second reader is still busy.
    QCoreApplication app(argc, argv);
    auto appels = std::make_shared<std::atomic<int>>(0);
    auto *chargement = new Chargement(&app);
    chargement->demarrer(lecteur_sourd(60000, appels), {"a"});
    // Stopping only once the reader has been entered guarantees that arreter meets a reader that
    // will not return.
    while (*appels == 0)
        QThread::msleep(5);
    chargement->arreter();
    // Quitting from a zero-delay timer lets exec start and return at once, so the program's ending
    // is what gets tested.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    // Exit code 0 only when the event loop ended normally and exactly one reader was abandoned;
    // any other outcome gives 3, which the parent test rejects.
    return app.exec() == 0 && Chargement::abandonnes() == 1 ? 0 : 3;
}

} // namespace

class TstWorkers : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    QTemporaryDir systeme_; // this test's own temporary folder, apart from the files it makes unreadable

    // Writes contenu into dossier_ and returns the path. If the open fails the path is still
    // returned and no file exists.
    QString fichier(const QString &nom, const QByteArray &contenu = "x")
    {
        const QString chemin = dossier_.filePath(nom);
        QFile f(chemin);
        if (f.open(QIODevice::WriteOnly))
            f.write(contenu);
        return chemin;
    }

    // run is called directly on the test thread, so finished is emitted synchronously and the spy
    // records it without an event loop.
    std::pair<Lot, QStringList> lancer(const LoadWorker::Loader &lecteur, const QStringList &chemins)
    {
        LoadWorker worker(lecteur, chemins);
        QSignalSpy spy(&worker, &LoadWorker::finished);
        worker.run();
        // Anything other than exactly one emission gives an empty pair, so later size checks fail
        // instead of indexing a missing signal.
        if (spy.size() != 1)
            return {};
        return {spy[0][0].value<Lot>(), spy[0][1].toStringList()};
    }

private slots:
    // Must run before any spy reads a Lot. qRegisterMetaType lets QSignalSpy store Lot arguments
    // for value<Lot>().
    void initTestCase()
    {
        isoler_dossiers(systeme_.path());
        // Open to all like the system's own, for the test that reads as an ordinary user.
        ::chmod(QFile::encodeName(systeme_.path()).constData(), 0755);
        ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 01777);
        qRegisterMetaType<Lot>("Lot");
    }

    // nom selects the fake reader's behaviour. existe false leaves the file uncreated. pages is
    // the expected page count. erreur is the one expected line "name — message", or empty for
    // none.
    void un_fichier_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("liste avec nulles") << "nulles.pdf" << true << 2 << "";
        QTest::newRow("liste vide") << "vide.pdf" << true << 0 << "vide.pdf — résultat vide";
        QTest::newRow("que des nulles") << "toutes_nulles.pdf" << true << 0 << "toutes_nulles.pdf — résultat vide";
        QTest::newRow("échec") << "abime.odt" << true << 0 << "abime.odt — fichier abîmé\nseconde ligne";
        QTest::newRow("accès non verrouillé") << "refuse.png" << true << 0 << "refuse.png — lecture impossible : disque absent";
        QTest::newRow("verrouillé puis copie") << "verrou.png" << true << 1 << "";
        QTest::newRow("message being used") << "occupe.jpg" << true << 1 << "";
        QTest::newRow("message locked") << "locked.tif" << true << 1 << "";
        QTest::newRow("accès, message being used") << "acces_occupe.png" << true << 1 << "";
        // The reader reports a lock, but the file is absent, so the copy fails and the worker
        // reports that instead.
        QTest::newRow("verrouillé sans copie") << "verrou_absent.png" << false << 0
                                               << "verrou_absent.png — fichier verrouillé, copie impossible";
        QTest::newRow("mémoire") << "memoire.tif" << true << 0 << "memoire.tif — mémoire insuffisante pour ouvrir ce fichier";
    }
    void un_fichier()
    {
        QFETCH(QString, nom);
        QFETCH(bool, existe);
        QFETCH(int, pages);
        QFETCH(QString, erreur);
        // For a missing row only the path is built; no file is written.
        const QString chemin = existe ? fichier(nom) : dossier_.filePath(nom);
        const auto [lot, erreurs] = lancer(faux_lecteur, {chemin});
        QCOMPARE(lot.size(), pages);
        // Each file gives at most one error line.
        QCOMPARE(erreurs, erreur.isEmpty() ? QStringList() : QStringList{erreur});
        for (int i = 0; i < lot.size(); ++i) {
            // Provenance names the chosen file, never the temporary copy.
            QCOMPARE(lot[i].chemin, chemin);
            // Pages are numbered from 1 over the images kept. For example, nulles returns three
            // images with the middle one null, so the lot holds two pages numbered 1 and 2, each
            // with pages == 2.
            QCOMPARE(lot[i].page, i + 1);
            QCOMPARE(lot[i].pages, pages);
        }
        // Checked after every row, including the lock rows that went through a copy.
        QCOMPARE(copies_restantes(), QStringList());
    }

    // The copy's name starts with velinor_ro_ and it keeps the extension, the bytes and the
    // modification time to the second. The date is set three days back so that a copy stamped
    // "now" would show.
    void copie_garde_contenu_extension_et_date()
    {
        const QString chemin = fichier("original.jpeg", "contenu exact");
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime date = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(f.setFileTime(date, QFileDevice::FileModificationTime));
        f.close();
        // The copy is removed at the end by hand, since this call goes around the worker that
        // would otherwise clean it up.
        const QString copie = LoadWorker::copie_temporaire(chemin);
        QVERIFY(QFileInfo(copie).fileName().startsWith("velinor_ro_"));
        QVERIFY(copie.endsWith(".jpeg"));
        QFile c(copie);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("contenu exact"));
        QCOMPARE(QFileInfo(copie).lastModified().toSecsSinceEpoch(), date.toSecsSinceEpoch());
        QFile::remove(copie);
    }

    // trois gives three pages, abime gives one error and no page, photo gives one page, and verrou
    // gives one page through its copy, for 5 pages in input order.
    void lot_dans_l_ordre_et_provenance_notee()
    {
        const QStringList chemins = {fichier("trois.pdf"), fichier("abime.doc"), fichier("photo.png"),
                                     fichier("verrou.jpg")};
        const auto [lot, erreurs] = lancer(faux_lecteur, chemins);
        QCOMPARE(lot.size(), 5);
        QCOMPARE(erreurs, QStringList{"abime.doc — fichier abîmé\nseconde ligne"});
        // reception::recevoir turns the lot into Original objects carrying their provenance.
        // est_image is false for the PDF pages and true for the PNG and JPEG.
        const QList<Original> pixmaps = reception::recevoir(lot);
        QCOMPARE(pixmaps.size(), 5);
        const QList<std::tuple<QString, int, int, bool>> attendu = {
            {chemins[0], 1, 3, false}, {chemins[0], 2, 3, false}, {chemins[0], 3, 3, false},
            {chemins[2], 1, 1, true},  {chemins[3], 1, 1, true}};
        for (int i = 0; i < 5; ++i) {
            const auto fiche = pixmaps[i].origine();
            QVERIFY(fiche);
            QCOMPARE(std::tuple(fiche->chemin, fiche->page, fiche->pages, fiche->est_image), attendu[i]);
        }
        // Green proves the page came from the copy, while its provenance above still names
        // verrou.jpg.
        QCOMPARE(pixmaps[4].image().pixelColor(0, 0), QColor(Qt::green)); // read from the copy
    }

    // Lines whose message is DEJA_DIT are dropped whatever the file name looks like, even one
    // without an extension such as "c".
    void lignes_deja_dites_cachees()
    {
        const QStringList lignes = {"a.xyz — " + DEJA_DIT, "b.pdf — abîmé", "c — " + DEJA_DIT};
        QCOMPARE(reception::lignes_a_montrer(lignes), QStringList{"b.pdf — abîmé"});
    }

    void vraie_lecture_par_le_contenu()
    {
        // A JPEG without extension, a PNG with transparency, a file nobody reads, a folder.
        QImage photo(40, 30, QImage::Format_RGB32);
        // The files are a JPEG saved without an extension, a transparent PNG, a PNG saved under a
        // .jpg name, non-image bytes, the folder itself and an absent file.
        photo.fill(QColor(200, 30, 30));
        const QString sans_ext = dossier_.filePath("photo_sans_extension");
        QVERIFY(photo.save(sans_ext, "JPG"));
        QImage transparente(10, 10, QImage::Format_ARGB32);
        transparente.fill(Qt::transparent);
        const QString png = dossier_.filePath("transparente.png");
        QVERIFY(transparente.save(png));
        const QString mauvaise_ext = dossier_.filePath("vraiment_png.jpg");
        QVERIFY(transparente.save(mauvaise_ext, "PNG"));
        // The length is explicit because the literal starts with a zero byte, which would
        // otherwise end the array at its first character.
        const QString inconnu = fichier("notes.qqq", QByteArray("\x00\x01 ceci n'est pas une image", 27));
        const QStringList chemins = {sans_ext, png, mauvaise_ext, inconnu, dossier_.path(),
                                     dossier_.filePath("absent.png")};

        Chargement chargement;
        QSignalSpy spy(&chargement, &Chargement::termine);
        QVERIFY(chargement.demarrer([](const QString &c) { return aiguillage::charger(c); }, chemins));
        // A second start while a batch is running is refused and leaves the first batch alone.
        QVERIFY(!chargement.demarrer([](const QString &c) { return aiguillage::charger(c); }, chemins));
        QVERIFY(spy.wait(10000));
        QVERIFY(!chargement.en_cours());
        const Lot lot = spy[0][0].value<Lot>();
        const QStringList erreurs = spy[0][1].toStringList();
        QCOMPARE(lot.size(), 3);
        QCOMPARE(lot[0].original.image().size(), QSize(40, 30));
        // Transparency is flattened. Both the real PNG and the PNG named .jpg come back as RGB32
        // with white where they were transparent, so format is decided by content, not extension.
        QCOMPARE(lot[1].original.image().format(), QImage::Format_RGB32);
        QCOMPARE(lot[1].original.image().pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(lot[2].original.image().pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(erreurs.size(), 3);
        QVERIFY(erreurs[0].startsWith("notes.qqq — "));
        // The folder's error line starts with the folder's own name, like a file's would.
        QVERIFY(erreurs[1].startsWith(QFileInfo(dossier_.path()).fileName() + " — "));
        QCOMPARE(erreurs[2], QString("absent.png — fichier introuvable"));
    }

    // A real file that this user may not read: the system's denial counts as a lock.
    void fichier_refuse_par_le_systeme()
    {
        // partage is owner rwx plus others read and execute. dossier_ gives others only execute,
        // so nobody can pass through it without listing it. The image itself gets no permissions
        // at all.
        QDir(dossier_.path()).mkdir("partage");
        const QString partage = dossier_.filePath("partage");
        QVERIFY(QFile::setPermissions(partage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(dossier_.path(), QFile::ReadOwner | QFile::WriteOwner
                                                           | QFile::ExeOwner | QFile::ExeOther));
        QImage i(6, 4, QImage::Format_RGB32);
        i.fill(Qt::red);
        const QString chemin = partage + "/refusee.png";
        QVERIFY(i.save(chemin));
        QVERIFY(QFile::setPermissions(chemin, QFileDevice::Permissions()));
        const auto charger = [](const QString &c) { return aiguillage::charger(c); };

        // The copy is made with the rights restored, and handed to the reader.
        const LoadWorker::Copieur copier_avec_les_droits = [](const QString &c) {
            const uid_t avant = geteuid();
            if (avant != 0)
                QFile::setPermissions(c, QFile::ReadOwner | QFile::WriteOwner);
            (void)seteuid(0);
            const QString copie = LoadWorker::copie_temporaire(c);
            if (!copie.isEmpty() && avant != geteuid())
                (void)chown(QFile::encodeName(copie).constData(), avant, gid_t(-1));
            (void)seteuid(avant);
            if (geteuid() != 0)
                QFile::setPermissions(c, QFileDevice::Permissions());
            return copie;
        };

        // The results are captured inside the scope and checked after it. Root rights come back
        // and dossier_'s rights are narrowed before any check can return early, so a failed check
        // never leaves the process running as nobody.
        Lot lot_sans_copie, lot_par_copie;
        QStringList erreurs_sans_copie, erreurs_par_copie;
        bool verrouille = false;
        {
            DroitsOrdinaires droits;
            QVERIFY(droits.ok());
            try {
                // A direct read as nobody must throw ErreurAcces flagged as a lock; this is what
                // makes the worker try a copy.
                aiguillage::charger(chemin);
            } catch (const ErreurAcces &e) {
                verrouille = e.verrouille();
            }
            // With the default copier, nobody cannot read the file to copy it either, so the
            // expected line is "fichier verrouillé, copie impossible".
            std::tie(lot_sans_copie, erreurs_sans_copie) = lancer(charger, {chemin});
            LoadWorker worker(charger, {chemin});
            worker.set_copieur(copier_avec_les_droits);
            QSignalSpy spy(&worker, &LoadWorker::finished);
            worker.run();
            QCOMPARE(spy.size(), 1);
            lot_par_copie = spy[0][0].value<Lot>();
            erreurs_par_copie = spy[0][1].toStringList();
        }
        QFile::setPermissions(dossier_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(verrouille);
        QCOMPARE(lot_sans_copie.size(), 0);
        QCOMPARE(erreurs_sans_copie, QStringList{"refusee.png — fichier verrouillé, copie impossible"});
        QCOMPARE(erreurs_par_copie, QStringList());
        QCOMPARE(lot_par_copie.size(), 1);
        QCOMPARE(lot_par_copie[0].chemin, chemin);
        QCOMPARE(lot_par_copie[0].original.image().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(copies_restantes(), QStringList());
    }

    // part is the share of encoded bytes kept. Half of a PNG, or 1 % of a JPEG, which cuts inside
    // its header, gives "endommagée ou tronquée". A complete 3000 × 3000 PNG fails on the
    // allocation limit instead.
    void image_abimee_dit_sa_cause_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<double>("part");
        QTest::addColumn<QString>("debut");
        QTest::newRow("PNG tronqué") << "coupe.png" << QByteArray("PNG") << 0.5
                                     << "coupe.png — image PNG endommagée ou tronquée";
        QTest::newRow("JPEG tronqué dans son en-tête") << "coupe.jpg" << QByteArray("JPG") << 0.01
                                                       << "coupe.jpg — image JPEG endommagée ou tronquée";
        QTest::newRow("PNG au-delà de la limite") << "immense.png" << QByteArray("PNG") << 1.0
                                                  << "immense.png — image PNG trop grande (3000 × 3000 pixels)";
    }
    void image_abimee_dit_sa_cause()
    {
        QFETCH(QString, nom);
        QFETCH(QByteArray, format);
        QFETCH(double, part);
        QFETCH(QString, debut);
        const bool immense = nom.startsWith("immense");
        // Each pixel's colour is derived from its coordinates.
        QImage i(immense ? 3000 : 300, immense ? 3000 : 200, QImage::Format_RGB32);
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                i.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        QByteArray octets;
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QVERIFY(i.save(&tampon, format));
        // The byte count is truncated toward zero; for example, 10001 bytes at 0.5 keeps 5000.
        const QString chemin = fichier(nom, octets.left(int(octets.size() * part)));
        const int limite = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(16); // megabytes: 3000 × 3000 in 32 bits is over it
        const auto [lot, erreurs] = lancer([](const QString &c) { return aiguillage::charger(c); }, {chemin});
        // The limit is restored before any check, so a failure here does not leave the 16 MB limit
        // set for later tests.
        QImageReader::setAllocationLimit(limite);
        QCOMPARE(lot.size(), 0);
        QCOMPARE(erreurs.size(), 1);
        QVERIFY2(erreurs[0].startsWith(debut), qPrintable(erreurs[0]));
        QVERIFY2(!erreurs[0].contains("Unable"), qPrintable(erreurs[0])); // Qt's English stays in the log
    }

    // A JPEG whose EXIF block holds one Orientation entry of the given TIFF type
    // (3 short, 4 long, 8 signed short, 9 signed long), as cameras write it.
    static QByteArray jpeg_oriente(const QImage &image, int orientation, quint16 type)
    {
        // Builds a little-endian TIFF with one directory holding a single entry: tag, type, count
        // 1, then the value in the low byte of its four-byte field, followed by a zero
        // next-directory offset. The result is wrapped in an Exif APP1 segment and inserted at
        // offset 2, right after the JPEG's start marker.
        QByteArray jpeg;
        QBuffer tampon(&jpeg);
        tampon.open(QIODevice::WriteOnly);
        image.save(&tampon, "JPG", 100);
        QByteArray entree("\x12\x01", 2);
        entree += char(type & 0xFF);
        entree += char(type >> 8);
        entree += QByteArray("\x01\0\0\0", 4);
        entree += char(orientation);
        entree += QByteArray(3, '\0'); // little-endian: the value's low byte first, whatever its width
        const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray("\x01\0", 2) + entree + QByteArray(4, '\0');
        const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray app1("\xFF\xE1", 2);
        // The APP1 length counts its own two bytes plus the payload. Here the entry is 12 bytes,
        // the TIFF is 8 + 2 + 12 + 4 = 26, the Exif block is 6 + 26 = 32, and the length is 34,
        // stored high byte first.
        const int longueur = exif.size() + 2;
        app1 += char(longueur >> 8);
        app1 += char(longueur & 0xFF);
        app1 += exif;
        jpeg.insert(2, app1);
        return jpeg;
    }

    // Eight orientations times four types gives 32 rows.
    void photo_redressee_par_exif_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("type");
        const QList<std::pair<const char *, int>> types = {
            {"short", 3}, {"long", 4}, {"signed short", 8}, {"signed long (Panasonic GF1)", 9}};
        for (int o = 1; o <= 8; ++o)
            for (const auto &[nom, type] : types)
                QTest::addRow("orientation %d, %s", o, nom) << o << type;
    }
    void photo_redressee_par_exif()
    {
        // Four coloured quarters, so that every turn and mirror shows. The reference is Qt's
        // own turning of the same photo with a short tag, the type it reads: applied once.
        QFETCH(int, orientation);
        QFETCH(int, type);
        QImage i(48, 32, QImage::Format_RGB32);
        QPainter peintre(&i);
        peintre.fillRect(0, 0, 24, 16, Qt::red);
        peintre.fillRect(24, 0, 24, 16, Qt::green);
        peintre.fillRect(0, 16, 24, 16, Qt::blue);
        peintre.fillRect(24, 16, 24, 16, Qt::yellow);
        peintre.end();
        QByteArray reference = jpeg_oriente(i, orientation, 3);
        QBuffer tampon(&reference);
        QImageReader qt(&tampon);
        qt.setAutoTransform(true);
        const QImage attendu = qt.read().convertToFormat(QImage::Format_RGB32);
        // Orientations 5 to 8 swap width and height, so 48 × 32 becomes 32 × 48.
        QCOMPARE(attendu.size(), orientation >= 5 ? QSize(32, 48) : QSize(48, 32));

        const QString chemin = fichier("tournee.jpg", jpeg_oriente(i, orientation, quint16(type)));
        const QList<QImage> r = images_de(aiguillage::charger(chemin));
        QCOMPARE(r.size(), 1);
        // Matching Qt's single turn for every type means the loader reads long and signed types
        // too, and never applies the orientation twice.
        QCOMPARE(r[0].convertToFormat(QImage::Format_RGB32), attendu);
    }

    // Photos read ahead by helper threads give, in the batch's order, exactly
    // what each file gives read alone: size, reduced copy, pixels, digest,
    // errors; files that are not photos stay where they were in the order.
    void photos_lues_d_avance()
    {
        // Widths run from 900 to 1030. Files 3, 8 and 13 (i % 5 == 3) carry EXIF orientation 6
        // instead of a plain save.
        QStringList chemins;
        for (int i = 0; i < 14; ++i) {
            QImage image(900 + 10 * i, 600, QImage::Format_RGB32);
            QPainter peintre(&image);
            peintre.fillRect(image.rect(), QColor::fromHsv(i * 25, 200, 220));
            peintre.fillRect(QRect(i * 20, 50, 300, 200), Qt::black);
            peintre.end();
            const QString chemin = dossier_.filePath(QString("lot_%1.jpg").arg(i, 2, 10, QChar('0')));
            if (i % 5 == 3) {
                QFile f(chemin);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(jpeg_oriente(image, 6, 3));
            } else {
                QVERIFY(image.save(chemin, "JPG", 90));
            }
            chemins << chemin;
        }
        // Among them: a PNG, a PNG named .jpg, a photo cut short, a missing one, an empty one.
        QImage png(500, 500, QImage::Format_ARGB32);
        png.fill(QColor(0, 0, 255, 128));
        QVERIFY(png.save(dossier_.filePath("lot_png.png")));
        QVERIFY(png.save(dossier_.filePath("lot_faux.jpg"), "PNG"));
        // chemins[4] is still lot_04.jpg here, since the insertions come after. Its first 2000
        // bytes make the cut-short photo.
        QFile entiere(chemins[4]);
        QVERIFY(entiere.open(QIODevice::ReadOnly));
        fichier("lot_coupee.jpg", entiere.read(2000));
        fichier("lot_vide.jpg", QByteArray());
        // The insertions apply one after another, so each index counts the entries inserted before
        // it; the list ends with 19 paths.
        chemins.insert(2, dossier_.filePath("lot_png.png"));
        chemins.insert(5, dossier_.filePath("lot_faux.jpg"));
        chemins.insert(7, dossier_.filePath("lot_coupee.jpg"));
        chemins.insert(9, dossier_.filePath("lot_absente.jpg"));
        chemins.insert(11, dossier_.filePath("lot_vide.jpg"));

        const int avant = prelecture::lues_par_les_aides();
        Chargement chargement;
        QSignalSpy spy(&chargement, &Chargement::termine);
        QVERIFY(chargement.demarrer([](const QString &c) { return aiguillage::charger(c); }, chemins));
        QVERIFY(spy.wait(30000));
        const Lot lot = spy[0][0].value<Lot>();
        // The helper counter must have grown, which shows some photos really were read ahead
        // rather than all in sequence.
        QVERIFY(prelecture::lues_par_les_aides() > avant);

        // The same files one at a time, outside any batch.
        Lot seuls;
        QStringList erreurs_seuls;
        for (const QString &chemin : chemins) {
            const auto [l, e] = lancer([](const QString &c) { return aiguillage::charger(c); }, {chemin});
            seuls += l;
            erreurs_seuls += e;
        }
        // Both the error lines and their order must match the one-at-a-time reading.
        QCOMPARE(spy[0][1].toStringList(), erreurs_seuls);
        QVERIFY(erreurs_seuls.size() >= 2);
        QCOMPARE(lot.size(), seuls.size());
        for (int i = 0; i < lot.size(); ++i) {
            QCOMPARE(lot[i].chemin, seuls[i].chemin);
            QCOMPARE(lot[i].original.size(), seuls[i].original.size());
            QCOMPARE(lot[i].original.hasAlphaChannel(), seuls[i].original.hasAlphaChannel());
            QCOMPARE(lot[i].original.apercu(), seuls[i].original.apercu());
            QCOMPARE(lot[i].original.image(), seuls[i].original.image());
            QCOMPARE(lot[i].empreinte, seuls[i].empreinte);
            // Real JPEG files, excluding the PNG named .jpg, must carry the same digest as their
            // file on disk and a nonzero source byte count.
            if (lot[i].chemin.endsWith(".jpg") && !lot[i].chemin.endsWith("faux.jpg")) {
                QCOMPARE(lot[i].empreinte, origines::empreinte_fichier(lot[i].chemin));
                QVERIFY(lot[i].original.octets_source() > 0);
            }
        }
        const auto tournee = std::find_if(lot.begin(), lot.end(),
                                          [](const PageLue &p) { return p.chemin.endsWith("lot_03.jpg"); });
        QVERIFY(tournee != lot.end());
        // lot_03 is 930 × 600 and orientation 6 turns it a quarter turn, giving 600 × 930.
        QCOMPARE(tournee->original.size(), QSize(600, 930)); // turned by its EXIF orientation
    }

    void arret_pendant_des_photos_lues_d_avance()
    {
        // Stopped after a few of many photos: it stops there, helpers joined, nothing left behind.
        QImage image(2000, 1500, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString modele = dossier_.filePath("arret_modele.jpg");
        QVERIFY(image.save(modele, "JPG"));
        QStringList chemins;
        // Sixty copies of one large photo keep the batch long enough to stop partway through.
        for (int i = 0; i < 60; ++i) {
            chemins << dossier_.filePath(QString("arret_%1.jpg").arg(i));
            QVERIFY(QFile::copy(modele, chemins.last()));
        }
        std::atomic<int> appels{0};
        QElapsedTimer montre;
        {
            Chargement chargement;
            QSignalSpy spy(&chargement, &Chargement::termine);
            chargement.demarrer(
                [&](const QString &c) {
                    ++appels;
                    return aiguillage::charger(c);
                },
                chemins);
            QTRY_VERIFY(appels >= 3);
            montre.start();
        }
        QVERIFY2(montre.elapsed() < 2000, qPrintable(QString::number(montre.elapsed())));
        QVERIFY(appels < 40);
    }

    // Each verrou file is read twice, once as the original (which throws) and once as its copy, so
    // finishing all 50 would mean 100 calls. Fewer proves the batch stopped early.
    void arret_pendant_un_lot()
    {
        // Destroying the load while it runs waits for the thread: no crash, no leftover copy.
        std::atomic<int> appels{0};
        QStringList chemins;
        for (int i = 0; i < 50; ++i)
            chemins << fichier(QString("verrou%1.png").arg(i));
        {
            Chargement chargement;
            chargement.demarrer(
                [&](const QString &c) {
                    ++appels;
                    QThread::msleep(20);
                    return faux_lecteur(c);
                },
                chemins);
            QTRY_VERIFY(appels > 0);
        }
        QVERIFY(appels < 100);
        QCOMPARE(copies_restantes(), QStringList());
    }

    // A reader that ignores the stop is let go: the stop returns in bounded time, a new
    // batch runs, and the abandoned one ends later, its result reaching nobody, its
    // loader not called again, even with its Chargement gone.
    void arret_d_un_lecteur_qui_ne_rend_pas_la_main()
    {
        // The reader stays busy for three stop delays. The stop must still return within one delay
        // plus a second, counting the thread as abandoned.
        auto sourd = std::make_shared<std::atomic<int>>(0);
        auto *chargement = new Chargement;
        QSignalSpy termines(chargement, &Chargement::termine);
        QVERIFY(chargement->demarrer(lecteur_sourd(3 * Chargement::DELAI_ARRET, sourd), {"a", "b"}));
        QTRY_COMPARE(sourd->load(), 1);
        QElapsedTimer montre;
        montre.start();
        chargement->arreter();
        QVERIFY2(montre.elapsed() < Chargement::DELAI_ARRET + 1000, qPrintable(QString::number(montre.elapsed())));
        QCOMPARE(Chargement::abandonnes(), 1);
        // No longer running, so the next start is accepted even though the deaf thread lives on.
        QVERIFY(!chargement->en_cours());

        auto vif = std::make_shared<std::atomic<int>>(0);
        QVERIFY(chargement->demarrer(lecteur_sourd(0, vif), {"c"}));
        QVERIFY(termines.wait(5000));
        // Only the new batch reports. The abandoned batch's result never reaches termine.
        QCOMPARE(termines.size(), 1);
        QCOMPARE(termines[0][0].value<Lot>().size(), 1);
        QCOMPARE(termines[0][0].value<Lot>()[0].chemin, QString("c"));
        delete chargement;

        // The abandoned count returns to 0 once the deaf reader ends, even though its Chargement
        // has already been deleted.
        QTRY_COMPARE_WITH_TIMEOUT(Chargement::abandonnes(), 0, 4 * Chargement::DELAI_ARRET);
        QTest::qWait(200); // the abandoned thread and worker delete themselves here
        // Still one call: "b" was never read after the abandon.
        QCOMPARE(sourd->load(), 1);
    }

    // Runs this same executable in the child role. It must exit normally with code 0 well before
    // the 60-second reader would end, and without Qt's warning about a thread destroyed while
    // running.
    void fin_du_programme_pendant_un_lecteur_abandonne()
    {
        QProcess p;
        QElapsedTimer montre;
        montre.start();
        p.start(QCoreApplication::applicationFilePath(), {ROLE_SORTIE});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(montre.elapsed() < Chargement::DELAI_ARRET + 4000, qPrintable(QString::number(montre.elapsed())));
        QVERIFY2(!p.readAllStandardError().contains("QThread"), "a thread destroyed while running");
    }
};

// The role argument is checked before the test setup, so the child runs its scenario without the
// test suite.
int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ROLE_SORTIE) == 0)
        return sortie_pendant_un_lecteur(argc, argv);
    QTEST_MAIN_SETUP()
    TstWorkers essais;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&essais, argc, argv);
}
#include "tst_workers.moc"
