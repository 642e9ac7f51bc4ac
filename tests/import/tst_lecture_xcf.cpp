#include "app/config.h"
#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/lecture_xcf.h"
#include "support/arret.h"
#include "support/dossiers.h"
#include "support/pilote.h"
#include "support/programmes.h"

#include "support/pages.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <sys/resource.h>

namespace {

// Encodes v as four big-endian bytes, the byte order of every integer in the XCF head built below;
// for example, 120 gives 00 00 00 78.
QByteArray u32(quint32 v)
{
    QByteArray o(4, '\0');
    qToBigEndian(v, o.data());
    return o;
}

// One parasite entry for xcf(): its name, its payload, and the length field to write for it.
struct Parasite {
    QByteArray nom;
    QByteArray donnees;
    int longueur_declaree = -1; // -1: the real one
};

// An XCF head with one parasite list and the end of the property list.
QByteArray xcf(int version, const QList<Parasite> &parasites)
{
    // The magic is "gimp xcf file" for version 0 and "gimp xcf v" plus three digits otherwise, so
    // 3 gives "v003" and 11 gives "v011".
    QByteArray o = "gimp xcf " + (version == 0 ? QByteArray("file") : "v" + QByteArray::number(version).rightJustified(3, '0'));
    // A NUL ends the 14-byte magic, then width 120, height 80 and a zero base type: properties
    // start at offset 26, or at 30 once version 4 or later adds one more word.
    o += '\0' + u32(120) + u32(80) + u32(0);
    if (version >= 4)
        o += u32(150);
    QByteArray liste;
    for (const Parasite &p : parasites) {
        // Each name is written with its length including the closing NUL, followed by a zero word.
        liste += u32(quint32(p.nom.size() + 1)) + p.nom + '\0' + u32(0);
        // The declared length can differ from the real payload, which lets a test make the walk
        // overrun the property.
        liste += u32(quint32(p.longueur_declaree < 0 ? p.donnees.size() : p.longueur_declaree)) + p.donnees;
    }
    // The parasite-list property: its type word, then the byte count of the whole list, then the
    // list itself.
    o += u32(21) + u32(quint32(liste.size())) + liste;
    // Two zero words close the property list as a property with type 0 and length 0. Later tests
    // chop or overwrite exactly these bytes.
    return o + u32(0) + u32(0);
}

// Encodes a filled picture as JPEG at quality 95; the result starts with the FF D8 FF marker that
// the scan tests look for.
QByteArray jpeg(QSize taille, QColor couleur = Qt::red)
{
    QImage i(taille, QImage::Format_RGB32);
    i.fill(couleur);
    // Noise, so that a small picture still makes a JPEG of some size.
    for (int y = 0; y < i.height(); y += 3)
        for (int x = 0; x < i.width(); x += 3)
            i.setPixelColor(x, y, QColor((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
    QByteArray o;
    QBuffer b(&o);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "JPG", 95);
    return o;
}

// A fully transparent PNG, used as the version-0 "Preview" payload.
QByteArray png(QSize taille)
{
    QImage i(taille, QImage::Format_ARGB32);
    i.fill(Qt::transparent);
    QByteArray o;
    QBuffer b(&o);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return o;
}

// Compresses in memory into a gzip stream: adding 16 to MAX_WBITS asks zlib for the gzip header
// and trailer rather than the zlib wrapper.
QByteArray gzip(const QByteArray &clair)
{
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 64 bytes leaves room for the gzip header and trailer, so a single deflate
    // call with Z_FINISH can write everything.
    QByteArray o(int(deflateBound(&z, uLong(clair.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(clair.constData()));
    z.avail_in = uInt(clair.size());
    z.next_out = reinterpret_cast<Bytef *>(o.data());
    z.avail_out = uInt(o.size());
    deflate(&z, Z_FINISH);
    // total_out is the number of bytes actually written; the buffer is cut down to that.
    o.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return o;
}

// One-shot bzip2 at block size 9; n goes in as the buffer capacity and comes back as the
// compressed length.
QByteArray bzip2(const QByteArray &clair)
{
    // Twice the input plus 600 bytes leaves room even for input that barely compresses.
    QByteArray o(clair.size() * 2 + 600, '\0');
    unsigned int n = unsigned(o.size());
    BZ2_bzBuffToBuffCompress(o.data(), &n, const_cast<char *>(clair.constData()), unsigned(clair.size()), 9, 0, 0);
    o.resize(n);
    return o;
}

// Compresses into the legacy .lzma format when ancien is true, and into an .xz container with a
// CRC64 check otherwise. Any failure returns an empty array.
QByteArray xz(const QByteArray &clair, bool ancien)
{
    QByteArray o(clair.size() * 2 + 1024, '\0');
    size_t n = 0;
    if (ancien) {
        // Preset 6 fills in the dictionary size and the other options, and the alone encoder
        // writes these into the .lzma head.
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        lzma_stream l = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&l, &options) != LZMA_OK)
            return {};
        l.next_in = reinterpret_cast<const uint8_t *>(clair.constData());
        l.avail_in = size_t(clair.size());
        l.next_out = reinterpret_cast<uint8_t *>(o.data());
        l.avail_out = size_t(o.size());
        // n stays 0 unless the stream is fully finished, so a failed encode shrinks the result to
        // empty.
        if (lzma_code(&l, LZMA_FINISH) != LZMA_STREAM_END)
            n = 0;
        else
            n = l.total_out;
        lzma_end(&l);
    } else {
        // Here n starts at 0 and is advanced to the end of the written output.
        lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t *>(clair.constData()),
                                size_t(clair.size()), reinterpret_cast<uint8_t *>(o.data()), &n, size_t(o.size()));
    }
    o.resize(qsizetype(n));
    return o;
}

// True when the centre pixel is clearly red, matching the 220,20,20 fill in the GIMP scripts even
// after a conversion shifts it slightly.
bool rouge(const QImage &i)
{
    const QColor c = i.pixelColor(i.width() / 2, i.height() / 2);
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// Files named velinor_* left in the system temporary directory; tests that load through converters
// require this list to be empty afterwards.
QStringList png_restants()
{
    return QDir::temp().entryList({"velinor_*"}, QDir::Files);
}

// The largest difference of one channel between two pictures of one size.
int ecart(const QImage &a, const QImage &b)
{
    // Both pictures are converted to RGB32 so pixel() compares like with like. Only a's size is
    // walked, so b must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int pire = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            pire = std::max({pire, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return pire;
}

// The peak memory of this process so far, in megabytes.
long memoire_max_mo()
{
    rusage r = {};
    getrusage(RUSAGE_SELF, &r);
    // On Linux ru_maxrss is in kilobytes. Because it is a peak, a later reading minus an earlier
    // one shows only growth beyond the earlier maximum.
    return r.ru_maxrss / 1024;
}

// The search as first written, one start at a time: the reference for the linear one.
QByteArray jpeg_naif(const QByteArray &o)
{
    // Each pass takes the next FF D8 FF start and its first FF D9 end. If that span is 500 bytes
    // or less, the search resumes one byte after that start, which can rescan the same bytes many
    // times.
    qsizetype depart = 0;
    for (;;) {
        const qsizetype debut = o.indexOf(QByteArray("\xFF\xD8\xFF", 3), depart);
        if (debut < 0)
            return {};
        // The end is looked for from debut + 3, so an FF D9 overlapping the start marker is never
        // taken as the end.
        const qsizetype fin = o.indexOf(QByteArray("\xFF\xD9", 2), debut + 3);
        if (fin < 0)
            return {};
        // A candidate must be longer than 500 bytes, ends included. A 300-byte fragment is
        // skipped, while a 705-byte span is returned whole.
        if (fin + 2 - debut > 500)
            return o.mid(debut, fin + 2 - debut);
        depart = debut + 1;
    }
}

} // namespace

// Keeps the temporary directory, the PATH seen at start, and the paths of the GIMP-written files
// shared by all test slots.
class TstLectureXcf : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    QByteArray path_;
    QString v3_, v11_, calques_, lineaire_;

    // Writes contenu into the temporary directory and returns the full path. The QFile closes as
    // it goes out of scope, so the bytes are on disk before the caller uses the path.
    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(dossier_.filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(contenu);
        return f.fileName();
    }

    // No converter that works, both refused: only the file itself can help.
    void sans_convertisseur()
    {
        const QString echec = faux_programme(dossier_.filePath("faux"), "echoue", "exit 1\n");
        convertisseurs::retenir("imagemagick", echec);
        convertisseurs::retenir("gimp", echec);
        convertisseurs::noter_refus("imagemagick");
        convertisseurs::noter_refus("gimp");
    }

private slots:
    void initTestCase()
    {
        isoler_dossiers(dossier_.path());
        // HOME points into the temporary directory, so anything the code keeps under the home
        // directory stays inside the test run.
        qputenv("HOME", dossier_.path().toLocal8Bit());
        // Kept so that init can restore it before each test.
        path_ = qgetenv("PATH");

        // Two real files saved by GIMP in batch mode: a legacy layer group gives
        // version 3, the default layer mode of GIMP 2.10 version 11.
        v3_ = dossier_.filePath("v3.xcf");
        v11_ = dossier_.filePath("v11.xcf");
        const QString calque = "(let* ((img (car (gimp-image-new 120 80 RGB))) (g (car (gimp-layer-group-new img))) "
                               "(l (car (gimp-layer-new img 120 80 RGB-IMAGE \"fond\" 100 %1)))) "
                               "(gimp-image-insert-layer img g 0 0) (gimp-layer-set-mode g %1) "
                               "(gimp-image-insert-layer img l g 0) (gimp-context-set-foreground '(220 20 20)) "
                               "(gimp-drawable-fill l FILL-FOREGROUND) (gimp-xcf-save 0 img l \"%2\" \"%2\") "
                               "(gimp-image-delete img))";
        // Layers as GIMP shows them: a 60 % layer at an offset, a hidden white one,
        // a group at an offset holding a layer at another; and GIMP's own flattened export.
        calques_ = dossier_.filePath("calques.xcf");
        const QString calques =
            "(let* ((img (car (gimp-image-new 200 120 RGB))) "
            "(fond (car (gimp-layer-new img 200 120 RGB-IMAGE \"fond\" 100 LAYER-MODE-NORMAL-LEGACY))) "
            "(cache (car (gimp-layer-new img 200 120 RGB-IMAGE \"cache\" 100 LAYER-MODE-NORMAL-LEGACY))) "
            "(haut (car (gimp-layer-new img 80 60 RGBA-IMAGE \"haut\" 60 LAYER-MODE-NORMAL-LEGACY))) "
            "(g (car (gimp-layer-group-new img))) "
            "(dedans (car (gimp-layer-new img 30 30 RGBA-IMAGE \"dedans\" 100 LAYER-MODE-NORMAL-LEGACY)))) "
            "(gimp-image-insert-layer img fond 0 0) "
            "(gimp-context-set-foreground '(30 30 200)) (gimp-drawable-fill fond FILL-FOREGROUND) "
            "(gimp-context-set-foreground '(20 160 40)) (gimp-image-select-ellipse img CHANNEL-OP-REPLACE 20 10 90 70) "
            "(gimp-edit-fill fond FILL-FOREGROUND) (gimp-selection-none img) "
            "(gimp-image-insert-layer img cache 0 0) (gimp-drawable-fill cache FILL-WHITE) "
            "(gimp-item-set-visible cache FALSE) "
            "(gimp-image-insert-layer img haut 0 0) (gimp-layer-set-offsets haut 100 40) "
            "(gimp-context-set-foreground '(220 20 20)) (gimp-drawable-fill haut FILL-FOREGROUND) "
            "(gimp-image-insert-layer img g 0 0) (gimp-layer-set-mode g LAYER-MODE-NORMAL-LEGACY) "
            "(gimp-image-insert-layer img dedans g 0) (gimp-layer-set-offsets dedans 150 5) "
            "(gimp-context-set-foreground '(240 220 0)) (gimp-drawable-fill dedans FILL-FOREGROUND) "
            "(gimp-xcf-save 0 img fond \"%1\" \"%1\") "
            "(let ((plat (car (gimp-image-flatten img)))) (file-png-save-defaults 1 img plat \"%2\" \"%2\")) "
            "(gimp-image-delete img))";
        // A high-precision image: 32-bit floating point in linear light.
        lineaire_ = dossier_.filePath("lineaire.xcf");
        const QString lineaire =
            "(let* ((img (car (gimp-image-new 60 40 RGB))) "
            "(l (car (gimp-layer-new img 60 40 RGB-IMAGE \"fond\" 100 LAYER-MODE-NORMAL)))) "
            "(gimp-image-insert-layer img l 0 0) (gimp-image-convert-precision img PRECISION-FLOAT-LINEAR) "
            "(gimp-context-set-foreground '(200 30 30)) (gimp-drawable-fill l FILL-FOREGROUND) "
            "(gimp-xcf-save 0 img l \"%1\" \"%1\") (gimp-image-delete img))";
        QProcess gimp;
        // Each -b runs one Scheme script, and the final one quits GIMP. In the calque template, %1
        // is the layer mode and %2 the output path, filled in once for v3 and once for v11.
        gimp.start("gimp-console", {"-i", "-d", "-f", "-b", calque.arg("LAYER-MODE-NORMAL-LEGACY", v3_), "-b",
                                    calque.arg("LAYER-MODE-NORMAL", v11_), "-b",
                                    calques.arg(calques_, dossier_.filePath("calques_gimp.png")), "-b",
                                    lineaire.arg(lineaire_), "-b", "(gimp-quit 0)"});
        // Allows three minutes, since GIMP starts up once for all four scripts.
        QVERIFY2(gimp.waitForFinished(180000), "GIMP n'a pas fini");
        QFile a(v3_), b(v11_);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The first 14 bytes, magic plus NUL, prove that the files really have versions 3 and 11.
        QCOMPARE(a.read(14), QByteArray("gimp xcf v003\0", 14));
        QCOMPARE(b.read(14), QByteArray("gimp xcf v011\0", 14));
        QVERIFY(QFileInfo(calques_).size() > 0 && QFileInfo(lineaire_).size() > 0);
        QVERIFY(!QImage(dossier_.filePath("calques_gimp.png")).isNull());
    }

    // Runs before each test: it writes an empty JSON configuration, reloads it, and puts PATH
    // back, so no test inherits another's settings.
    void init()
    {
        QFile f(config::chemin_config());
        f.open(QIODevice::WriteOnly);
        f.write("{}");
        f.close();
        config::recharger();
        qputenv("PATH", path_);
    }

    void parasite_apercu_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QByteArray>("attendu");
        const QByteArray j = jpeg({64, 48});
        const QByteArray p = png({20, 10});
        // xcf() puts the list at offset 26 for version 3 and at 30 for version 11, so the reader
        // must pick its start from the version.
        QTest::newRow("version 3: propriétés dès 26") << xcf(3, {{"gimp-image-thumbnail", j}}) << j;
        QTest::newRow("version 11: propriétés dès 30") << xcf(11, {{"gimp-image-thumbnail", j}}) << j;
        QTest::newRow("version 0 (file)") << xcf(0, {{"Preview", p}}) << p;
        QTest::newRow("après un commentaire, nom en capitales")
            << xcf(11, {{"gimp-comment", "bonjour"}, {"My-THUMBNAIL", j}}) << j;
        // A JPEG under a name that is not a preview name is not returned: the name decides, not
        // the content.
        QTest::newRow("nom sans aperçu") << xcf(11, {{"gimp-comment", j}}) << QByteArray();
        // A preview name whose payload is not a recognised picture gives nothing.
        QTest::newRow("données qui ne sont pas une image") << xcf(11, {{"thumbnail", "GIF89a"}}) << QByteArray();
        // The first entry declares 5000 bytes but holds 100, so the walk runs past its property
        // and stops. The valid "preview" after it is never reached.
        QTest::newRow("longueur qui déborde de la propriété: fin de la marche")
            << xcf(11, {{"thumbnail", j.left(100), 5000}, {"preview", j}}) << QByteArray();
        // Only the 14-byte magic, too short to hold the 26-byte head.
        QTest::newRow("moins de 26 octets") << QByteArray("gimp xcf v011\0", 14) << QByteArray();
        QByteArray tronque = xcf(11, {{"thumbnail", j}});
        // Chopping half the JPEG plus 8 bytes removes the closing zero property and cuts the
        // payload short.
        tronque.chop(j.size() / 2 + 8);
        QTest::newRow("fichier tronqué") << tronque << QByteArray();
        QByteArray enorme = xcf(11, {});
        // For version 11, the property type sits at 30 to 33 and its length at 34 to 37; the
        // length is replaced by 0xFFFFFFF0.
        enorme.replace(34, 4, u32(0xFFFFFFF0));
        QTest::newRow("longueur de propriété géante") << enorme << QByteArray();
        // Version 3 read at offset 30 would miss the list; version 11 read at 26 would too.
        QByteArray decale = xcf(3, {{"thumbnail", j}});
        // "gimp xcf " is 9 bytes long, so bytes 9 to 12 hold the version text. It now reads v011
        // while the layout is still that of version 3.
        decale.replace(9, 4, "v011");
        QTest::newRow("version 11 annoncée sur une tête de version 3") << decale << QByteArray();
    }

    void parasite_apercu()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QByteArray, attendu);
        // value_or turns "no preview" into an empty array, so the empty expected rows compare
        // directly.
        QCOMPARE(lecture_xcf::_xcf_extract_parasite_thumb(octets).value_or(QByteArray()), attendu);
    }

    void jpeg_integre_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QByteArray>("attendu");
        // 3 + 295 + 2 makes 300 bytes, under the 500-byte minimum. The 700-byte body in grand
        // makes 705 bytes.
        const QByteArray petit = QByteArray("\xFF\xD8\xFF", 3) + QByteArray(295, 'a') + QByteArray("\xFF\xD9", 2);
        const QByteArray grand = QByteArray("\xFF\xD8\xFF", 3) + QByteArray(700, 'b') + QByteArray("\xFF\xD9", 2);
        // A lone short fragment gives nothing, while in the next row the short fragment is passed
        // over and the long JPEG after it is returned.
        QTest::newRow("fragment de 300 octets seul") << QByteArray("gimp xcf ") + petit << QByteArray();
        QTest::newRow("fragment puis vrai JPEG") << QByteArray("xx") + petit + "yy" + grand << grand;
        QTest::newRow("sans fin") << QByteArray("\xFF\xD8\xFF", 3) + QByteArray(900, 'c') << QByteArray();
        // FF D8 FF D9: the end search begins at offset 3, after the FF at offset 2, so the end is
        // the final FF D9. That makes a 606-byte JPEG, returned whole.
        QTest::newRow("FF D9 collé au début ne compte pas")
            << QByteArray("\xFF\xD8\xFF\xD9", 4) + QByteArray(600, 'd') + QByteArray("\xFF\xD9", 2)
            << QByteArray("\xFF\xD8\xFF\xD9", 4) + QByteArray(600, 'd') + QByteArray("\xFF\xD9", 2);
        QTest::newRow("vide") << QByteArray() << QByteArray();
    }

    void jpeg_integre()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QByteArray, attendu);
        QCOMPARE(lecture_xcf::_xcf_scan_jpeg(octets).value_or(QByteArray()), attendu);
    }

    void compression_par_le_contenu()
    {
        const QByteArray clair = xcf(11, {{"thumbnail", jpeg({30, 20})}});
        // Every stream is stored under a .xcf name, so the compression must be found from the
        // bytes, not the suffix, and each must yield the identical plain head.
        for (const auto &[nom, octets] : {std::pair{"gzip", gzip(clair)}, {"bzip2", bzip2(clair)},
                                          {"xz", xz(clair, false)}, {"lzma", xz(clair, true)}, {"clair", clair}})
            QCOMPARE(lecture_xcf::_xcf_read_raw(ecrire(QString("c_%1.xcf").arg(nom), octets)), clair);
        // Decompressing well is not enough: text that is not XCF is refused, and so is a file that
        // does not exist.
        QVERIFY(!lecture_xcf::_xcf_read_raw(ecrire("pas_xcf.xcf", gzip("rien de GIMP"))));
        QVERIFY(!lecture_xcf::_xcf_read_raw(dossier_.filePath("absent.xcf")));
    }

    void apercu_sans_convertisseur_avec_avertissement()
    {
        sans_convertisseur();
        const QString chemin = ecrire("apercu.xcf", gzip(xcf(11, {{"gimp-image-preview", jpeg({64, 48})}})));
        // The Pilote expects exactly one message box and records it in journal as "title|text".
        Pilote pilote;
        pilote.puis(pilote.message());
        // With no converter available, the gimp-image-preview JPEG becomes the page: 64 × 48,
        // opaque.
        const QImage image = sur_un_fil([chemin] { return aiguillage::charger(chemin).value(0).image(); });
        QVERIFY(pilote.fini());
        QCOMPARE(image.size(), QSize(64, 48));
        QVERIFY(!image.hasAlphaChannel());
        QCOMPARE(pilote.journal, QStringList{"Qualité réduite|" + lecture_xcf::texte_qualite_reduite(64, 48)});
        QVERIFY(pilote.journal[0].contains("(64 × 48 pixels) : il sortira flou à l'impression.\n\nPour l'obtenir"));

        // Nobody to warn: the preview comes all the same, silently.
        aiguillage::Contexte muet;
        // sans_questions stops any dialog, and the same preview is still returned.
        muet.sans_questions = true;
        QCOMPARE(sur_un_fil([chemin, muet] { return aiguillage::charger(chemin, muet).value(0); }).size(),
                 QSize(64, 48));
    }

    void rien_d_utilisable_et_fermer()
    {
        sans_convertisseur();
        // The thumbnail starts with the JPEG marker but holds only a few bytes, and no converter
        // works, so loading must fail with ErreurLecture.
        const QString chemin = ecrire("rien.xcf", xcf(11, {{"thumbnail", QByteArray("\xFF\xD8\xFF", 3) + "abîmé"}}));
        Pilote pilote;
        // The one dialog expected is closed with its "Fermer" button.
        pilote.puis(pilote.bouton("Fermer"));
        const QString message = sur_un_fil([chemin] {
            try {
                aiguillage::charger(chemin);
            } catch (const ErreurLecture &e) {
                return e.message();
            }
            return QString();
        });
        QVERIFY(pilote.fini());
        QCOMPARE(message, QString("Impossible de lire ce fichier XCF.\n\n"
                                  "Ouvrez-le dans GIMP et imprimez-le vers l'imprimante « Velinor »."));
    }

    void faux_xcf_jamais_donne_aux_programmes()
    {
        // A PostScript file under a GIMP name: neither program gets a chance to
        // open it with another importer, nobody is asked, and it is refused.
        const QString temoin = dossier_.filePath("appele");
        const QByteArray note = "echo \"$@\" >> \"" + temoin.toUtf8() + "\"\nexit 1\n";
        convertisseurs::retenir("imagemagick", faux_programme(dossier_.filePath("im_temoin"), "magick", note));
        convertisseurs::retenir("gimp", faux_programme(dossier_.filePath("gimp_temoin"), "gimp-console-2.10", note));
        for (const QString &nom : {"dessin.xcf", "dessin.xcf.gz"}) {
            const QString chemin = ecrire(nom, "%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\nshowpage\n");
            QStringList vus;
            QTimer espion;
            // Every 20 ms the timer records and closes any modal dialog, so a question cannot
            // block the test, and vus lists everything shown.
            connect(&espion, &QTimer::timeout, this, [&vus] {
                if (QWidget *w = QApplication::activeModalWidget()) {
                    vus << w->windowTitle();
                    w->close();
                }
            });
            espion.start(20);
            const QString message = sur_un_fil([chemin] {
                try {
                    aiguillage::charger(chemin);
                } catch (const ErreurLecture &e) {
                    return e.message();
                }
                return QString();
            });
            QCOMPARE(vus, QStringList());
            QVERIFY(message.startsWith("Impossible de lire ce fichier XCF."));
        }
        // No trace file means neither converter was started for PostScript, under either name.
        QVERIFY(!QFile::exists(temoin));
    }

    void vrais_convertisseurs_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("retenu"); // the converter that reads it
        // GIMP first; ImageMagick 6 reads version 3 when GIMP fails, and not version 11.
        QTest::newRow("version 3 par GIMP") << "v3" << "gimp";
        QTest::newRow("version 3 par ImageMagick, GIMP en panne") << "v3" << "imagemagick";
        QTest::newRow("version 11 par GIMP") << "v11" << "gimp";
        QTest::newRow("version 11 compressée en gzip sous .xcf") << "gz" << "gimp";
    }

    void vrais_convertisseurs()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, retenu);
        if (retenu == "imagemagick")
            convertisseurs::retenir("gimp", faux_programme(dossier_.filePath("panne"), "gimp-console-2.10", "exit 1\n"));
        QString chemin = fichier == "v3" ? v3_ : v11_;
        if (fichier == "gz") {
            QFile f(v11_);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The real version-11 file, gzipped but still named .xcf.
            chemin = ecrire("compresse.xcf", gzip(f.readAll()));
        }
        // Any question or warning would be a fault here.
        QStringList vus;
        QTimer espion;
        connect(&espion, &QTimer::timeout, this, [&vus] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                vus << w->windowTitle();
                w->close();
            }
        });
        espion.start(20);
        const QList<QImage> pages = images_de(sur_un_fil([chemin] { return aiguillage::charger(chemin); }));
        QCOMPARE(vus, QStringList());
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), QSize(120, 80));
        QVERIFY(rouge(pages[0]));
        QVERIFY(!pages[0].hasAlphaChannel());
        // ImageMagick's kept path stays empty exactly when GIMP did the work.
        QCOMPARE(convertisseurs::chemin_retenu("imagemagick").isEmpty(), retenu == "gimp");
        QCOMPARE(png_restants(), QStringList());
    }

    void calques_comme_gimp_les_montre()
    {
        const QImage attendu(dossier_.filePath("calques_gimp.png"));
        const QList<QImage> pages = images_de(sur_un_fil([this] { return aiguillage::charger(calques_); }));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), attendu.size());
        // At most 2 per channel away from GIMP's own flattened PNG. On failure, the message is the
        // difference found.
        QVERIFY2(ecart(pages[0], attendu) <= 2, qPrintable(QString::number(ecart(pages[0], attendu))));
        QCOMPARE(png_restants(), QStringList());
    }

    void noms_compresses_de_gimp_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow(".xcf.gz") << "photo.xcf.gz";
        QTest::newRow(".xcf.bz2") << "photo.xcf.bz2";
        QTest::newRow(".xcf.xz") << "photo.xcf.xz";
        QTest::newRow(".XCF.GZ") << "PHOTO.XCF.GZ";
    }

    void noms_compresses_de_gimp()
    {
        QFETCH(QString, nom);
        QFile f(v11_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray clair = f.readAll();
        // The last suffix, lowercased, chooses the compression: "PHOTO.XCF.GZ" gives "gz".
        // Anything other than gz or bz2 gets xz.
        const QString fin = nom.section('.', -1).toLower();
        const QByteArray octets = fin == "gz" ? gzip(clair) : fin == "bz2" ? bzip2(clair) : xz(clair, false);
        const QString chemin = ecrire(nom, octets);
        QVERIFY(lecture_xcf::nom_de_fichier_gimp(chemin));
        const QList<QImage> pages = images_de(sur_un_fil([chemin] { return aiguillage::charger(chemin); }));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), QSize(120, 80));
        QVERIFY(rouge(pages[0]));
        QCOMPARE(png_restants(), QStringList());
    }

    void haute_precision_en_srgb()
    {
        const QList<QImage> pages = images_de(sur_un_fil([this] { return aiguillage::charger(lineaire_); }));
        QCOMPARE(pages.size(), 1);
        const QColor c = pages[0].pixelColor(30, 20);
        // The centre of the 60 × 40 image must come back near 200,30,30, the sRGB colour it was
        // filled with, and not as linear values.
        QVERIFY2(std::abs(c.red() - 200) <= 2 && std::abs(c.green() - 30) <= 2 && std::abs(c.blue() - 30) <= 2,
                 qPrintable(c.name()));
    }

    void bombe_refusee_vite_et_sans_memoire()
    {
        // 781 bytes of bzip2 that inflate to "gimp xcf v011" and 1000 MiB of zeros.
        sans_convertisseur();
        const QString bombe = QStringLiteral(VELINOR_TEST_DATA "/xcf/bombe_bzip2.xcf");
        // The file on disk stays under 1 KiB; whether it is refused quickly depends on the reader
        // not inflating it whole.
        QVERIFY(QFileInfo(bombe).size() < 1024);
        // The growth of peak memory is measured from here, with 200 MB allowed.
        const long avant = memoire_max_mo();
        QElapsedTimer chrono;
        chrono.start();
        aiguillage::Contexte muet;
        muet.sans_questions = true;
        QString message;
        try {
            aiguillage::charger(bombe, muet);
        } catch (const ErreurLecture &e) {
            message = e.message();
        }
        const qint64 ms = chrono.elapsed();
        const long mo = memoire_max_mo() - avant;
        qInfo("bombe refusée en %lld ms, mémoire de pointe +%ld Mo", ms, mo);
        QVERIFY(message.startsWith("Impossible de lire ce fichier XCF."));
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        QVERIFY2(mo < 200, qPrintable(QString::number(mo)));
        QCOMPARE(png_restants(), QStringList());

        // Stopped while it inflates: a stop, at once.
        const Arret arret = arreter_pendant([bombe] { lecture_xcf::_xcf_preparer(bombe); });
        QVERIFY(arret.fini);
        QCOMPARE(arret.message, QString("chargement interrompu"));
        QVERIFY2(arret.ms < 1000, qPrintable(QString::number(arret.ms)));
    }

    void xz_dans_une_memoire_bornee()
    {
        // An .lzma head that asks for a 1.5 GiB dictionary is refused, not obeyed.
        QByteArray ancien = xz(xcf(11, {}), true);
        QVERIFY(!ancien.isEmpty());
        QVERIFY(lecture_xcf::_xcf_read_raw(ecrire("sobre.xcf", ancien)));
        // Bytes 1 to 4 of an .lzma head hold the dictionary size, little-endian. 0x60000000 is 1.5
        // GiB, which must be refused, whereas the preset size above was accepted.
        qToLittleEndian<quint32>(0x60000000u, ancien.data() + 1);
        QVERIFY(!lecture_xcf::_xcf_read_raw(ecrire("gourmand.xcf", ancien)));
    }

    void recherche_de_jpeg_lineaire()
    {
        // The same answer as the search that tries each start afresh...
        QRandomGenerator hasard(7);
        const char alphabet[] = {'\xFF', '\xD8', '\xD9', 'a'};
        for (int essai = 0; essai < 400; ++essai) {
            // Between 1200 and 2399 bytes, reseeded the same way on each run by seed 7.
            QByteArray o(1200 + hasard.bounded(1200), 'a');
            // About 7 bytes in 10 are FF, D8 or D9, chosen evenly, so starts and ends occur often
            // and overlap.
            for (char &c : o)
                c = hasard.bounded(10) < 7 ? alphabet[hasard.bounded(3)] : 'a';
            // Sparse ends, so that long candidates occur.
            for (qsizetype i = 0; i + 1 < o.size(); ++i)
                if (o[i] == '\xFF' && o[i + 1] == '\xD9' && hasard.bounded(50) != 0)
                    o[i + 1] = 'a';
            QCOMPARE(lecture_xcf::_xcf_scan_jpeg(o).value_or(QByteArray()), jpeg_naif(o));
        }
        // ... without its cost: starts every 3 bytes, each with a short candidate.
        QByteArray piege;
        // 160 starts one after another, then one FF D9: 482 bytes, so each candidate stays under
        // 500, nothing qualifies, and the naive search would scan up to about 480 bytes from every
        // start.
        const QByteArray bloc = QByteArray("\xFF\xD8\xFF", 3).repeated(160) + QByteArray("\xFF\xD9", 2);
        // The trap grows to 32 MiB; the linear search must still answer "none" within 2000 ms.
        while (piege.size() < (32 << 20))
            piege += bloc;
        QElapsedTimer chrono;
        chrono.start();
        QVERIFY(!lecture_xcf::_xcf_scan_jpeg(piege));
        QVERIFY2(chrono.elapsed() < 2000, qPrintable(QString::number(chrono.elapsed())));
    }
};

// QTEST_MAIN supplies main, which creates the application object that the modal-dialog checks rely
// on. It then runs the private slots in order, with init before each one.
QTEST_MAIN(TstLectureXcf)
#include "tst_lecture_xcf.moc"
