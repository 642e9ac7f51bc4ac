/*
 * Tests the image reader imagerie::_load_via_imagerie, the raw developer lecture_raw::_load_raw
 * and the dispatcher, on files built at run time either through ImageMagick or byte by byte as
 * little-endian TIFF and DNG. Helpers in the anonymous namespace turn QImages into Magick images
 * through PNG, lay out TIFF directories with their out-of-line values, and compare pixels within a
 * tolerance. The tests cover transparency flattened on white, the choice of first frame or largest
 * icon, orientation, CMYK and 16-bit data, formats refused on their content, damaged files,
 * oversized headers, and the raw fallbacks. initTestCase must initialise Magick before any test
 * writes a file.
 */
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/imagerie.h"
#include "import/lecture_raw.h"
#include "import/rendu.h"

#include "support/pages.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <Magick++.h>

#include <list>

namespace {

Magick::Image vers_magick(const QImage &image)
{
    // The round trip through an in-memory PNG keeps the alpha channel exactly, which the
    // transparency tests depend on.
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    Magick::Image m;
    m.read(Magick::Blob(png.constData(), size_t(png.size())));
    return m;
}

QImage uni(QSize taille, QColor couleur)
{
    // ARGB32, so a fill colour can carry transparency.
    QImage image(taille, QImage::Format_ARGB32);
    image.fill(couleur);
    return image;
}

// Left half black at alpha 128, right half opaque blue.
QImage moitie_transparente(int alpha_gauche = 128)
{
    QImage image(32, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, x < 16 ? qRgba(0, 0, 0, alpha_gauche) : qRgba(0, 0, 255, 255));
    return image;
}

bool proche(QRgb a, QRgb b, int tolerance)
{
    // Only the colour channels are compared, each within the tolerance; alpha is ignored.
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString texte_rgb(QRgb p)
{
    return QString("(%1, %2, %3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
}

// A little-endian TIFF of one image directory; `donnees` follows the directory.
struct Champ {
    // Directory entries are sorted by this value before writing.
    quint16 etiquette;
    quint16 type; // 1 byte, 2 ascii, 3 short, 4 long, 10 srational
    // Count of values of the given type, not a byte count.
    quint32 nombre;
    QByteArray valeur; // the value's bytes, little-endian
};

// Little-endian encoders for two- and four-byte integers.
QByteArray court(quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; }
QByteArray long_(quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; }

QByteArray tiff(QList<Champ> champs, const QByteArray &donnees)
{
    constexpr quint16 STRIP_OFFSETS = 273;
    // The entries are sorted in ascending tag order, as TIFF requires within a directory.
    std::sort(champs.begin(), champs.end(), [](auto &a, auto &b) { return a.etiquette < b.etiquette; });
    // Header of 8 bytes, a 2-byte entry count, 12 bytes per entry, and a 4-byte next-directory
    // offset: nine entries give 8 + 2 + 108 + 4 = 122.
    const quint32 fin_repertoire = 8 + 2 + 12 * quint32(champs.size()) + 4;
    QByteArray annexes;
    QList<quint32> places;
    for (const Champ &c : champs) {
        // A place is recorded for every entry to keep indices aligned with champs, but only values
        // longer than four bytes are appended to annexes.
        places.append(fin_repertoire + quint32(annexes.size()));
        if (c.valeur.size() > 4) {
            annexes += c.valeur;
            // Each out-of-line value is padded to an even length, so the next one starts on a word
            // boundary.
            if (annexes.size() % 2)
                annexes += '\0';
        }
    }
    // The pixel data comes right after the out-of-line values.
    const quint32 debut_donnees = fin_repertoire + quint32(annexes.size());
    // "II" sets little-endian order and '*' with the NUL below forms the magic 42.
    QByteArray sortie = "II*";
    sortie += '\0';
    // The first directory starts at offset 8, right after the header.
    sortie += long_(8) + court(quint16(champs.size()));
    for (int i = 0; i < champs.size(); ++i) {
        const Champ &c = champs[i];
        sortie += court(c.etiquette) + court(c.type) + long_(c.nombre);
        // The strip offset is replaced with the real start of the data whatever value was given,
        // which is why callers pass 0.
        if (c.etiquette == STRIP_OFFSETS)
            sortie += long_(debut_donnees);
        else if (c.valeur.size() > 4)
            sortie += long_(places[i]);
        else
            sortie += c.valeur.leftJustified(4, '\0');
    }
    // A next-directory offset of 0 ends the chain.
    sortie += long_(0) + annexes + donnees;
    return sortie;
}

// A single SHORT (type 3) or LONG (type 4) value.
Champ c_court(quint16 e, quint16 v) { return {e, 3, 1, court(v)}; }
Champ c_long(quint16 e, quint32 v) { return {e, 4, 1, long_(v)}; }

// A grey TIFF header claiming `l` × `h` pixels over a few bytes of data.
QByteArray tiff_geant(quint32 l, quint32 h)
{
    // Only 64 bytes of data sit behind a header declaring l × h bytes; even 60000 × 60000 = 3.6e9
    // still fits in quint32.
    const QByteArray donnees(64, '\0');
    return tiff({c_long(256, l), c_long(257, h), c_court(258, 8), c_court(259, 1), c_court(262, 1),
                 c_long(273, 0), c_court(277, 1), c_long(278, h), c_long(279, l * h)},
                donnees);
}

// A minimal DNG: a 64 × 64 RGGB mosaic of 16-bit samples.
QByteArray dng_minimal()
{
    // Even rows at even columns hold 3000, odd rows at odd columns 500, and all others 1500; 64 ×
    // 64 samples of two bytes make 8192 bytes.
    QByteArray mosaique;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            mosaique += court(y % 2 == 0 && x % 2 == 0 ? 3000 : (y % 2 && x % 2 ? 500 : 1500));
    QByteArray identite;
    // Nine rationals of numerator then denominator; i = 0, 4 and 8 get 1, the diagonal of a 3 × 3
    // identity.
    for (int i = 0; i < 9; ++i)
        identite += long_(i % 4 == 0 ? 1 : 0) + long_(1);
    // The strings, including "Test" with its NUL at five bytes, and the nine rationals are longer
    // than four bytes, so tiff() moves them out of line.
    return tiff({c_long(254, 0), c_long(256, 64), c_long(257, 64), c_court(258, 16), c_court(259, 1),
                 c_court(262, 32803), {271, 2, 5, QByteArray("Test", 5)}, {272, 2, 6, QByteArray("Model", 6)},
                 c_long(273, 0), c_court(277, 1), c_long(278, 64), c_long(279, quint32(mosaique.size())),
                 c_court(284, 1), {33421, 3, 2, court(2) + court(2)},
                 {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)}, {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
                 {50708, 2, 11, QByteArray("Test Model", 11)}, c_long(50717, 4095),
                 {50721, 10, 9, identite}, c_court(50778, 21)},
                mosaique);
}

// One directory whose out-of-line values start at `annexe`; a value of "@n"
// in `liens` stands for the offset `liens[n]`.
QByteArray repertoire(QList<Champ> champs, quint32 debut, QByteArray &annexes, const QList<quint32> &liens = {},
                      const QList<quint16> &a_lier = {})
{
    // Same tag ordering as in tiff(), needed for each directory on its own.
    std::sort(champs.begin(), champs.end(), [](auto &a, auto &b) { return a.etiquette < b.etiquette; });
    QByteArray sortie = court(quint16(champs.size()));
    for (const Champ &c : champs) {
        sortie += court(c.etiquette) + court(c.type) + long_(c.nombre);
        // A tag listed in a_lier takes the offset at the same index in liens, in place of its own
        // value.
        const int lien = a_lier.indexOf(c.etiquette);
        if (lien >= 0) {
            sortie += long_(liens[lien]);
        } else if (c.valeur.size() > 4) {
            // Each out-of-line value lands at debut plus what annexes already holds, so calls
            // sharing annexes never overlap.
            sortie += long_(debut + quint32(annexes.size()));
            annexes += c.valeur;
        } else {
            sortie += c.valeur.leftJustified(4, '\0');
        }
    }
    return sortie + long_(0);
}

// A DNG whose mosaic cannot be unpacked (its strip is cut short) but whose
// sub-directory holds a JPEG preview, as cameras store them.
QByteArray dng_avec_apercu(const QByteArray &jpeg)
{
    // 400 bytes where 64 × 64 × 2 = 8192 are needed: the strip is cut short, so the mosaic cannot
    // be unpacked.
    const QByteArray mosaique(400, '\x12');
    const QList<Champ> raw = {c_long(254, 0), c_long(256, 64), c_long(257, 64), c_court(258, 16), c_court(259, 1),
                              c_court(262, 32803), {271, 2, 4, QByteArray("Tst", 4)}, {272, 2, 4, QByteArray("Mdl", 4)},
                              c_long(273, 0), c_court(277, 1), c_long(278, 64), c_long(279, quint32(mosaique.size())),
                              c_long(330, 0), {33421, 3, 2, court(2) + court(2)},
                              {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
                              {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)}, {50708, 2, 4, QByteArray("T M", 4)}};
    const QList<Champ> apercu = {c_long(254, 1), c_long(256, 48), c_long(257, 32), c_court(258, 8), c_court(259, 7),
                                 c_court(262, 6), c_long(273, 0), c_court(277, 3), c_long(278, 32),
                                 c_long(279, quint32(jpeg.size()))};
    // The first directory has 17 entries, 2 + 204 + 4 = 210 bytes, and the second 10 entries, 126
    // bytes, so annexes would start at 8 + 210 + 126 = 344.
    const quint32 taille0 = 2 + 12 * quint32(raw.size()) + 4, taille1 = 2 + 12 * quint32(apercu.size()) + 4;
    const quint32 debut_annexes = 8 + taille0 + taille1;
    QByteArray annexes;
    // Out-of-line values take no room here: every one of them fits in four bytes.
    const quint32 ifd1 = 8 + taille0, donnees = debut_annexes, image_jpeg = donnees + quint32(mosaique.size());
    // In the first directory, tag 273 points at the mosaic and tag 330 at the second directory.
    const QByteArray r0 = repertoire(raw, debut_annexes, annexes, {donnees, ifd1}, {273, 330});
    // The second directory's strip points at the JPEG bytes.
    const QByteArray r1 = repertoire(apercu, debut_annexes, annexes, {image_jpeg}, {273});
    QByteArray sortie = "II*";
    sortie += '\0';
    // The layout is header, both directories, mosaic, then JPEG, matching the offsets computed
    // above.
    return sortie + long_(8) + r0 + r1 + mosaique + jpeg;
}

} // namespace

class TstImagerie : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(chemin(nom));
        // An empty path on open failure makes the later read fail instead of reading an older
        // file.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(contenu);
        return f.fileName();
    }

    QString ecrire(const QString &nom, Magick::Image image, const std::string &format)
    {
        // The encoder follows format, not the name, so a PNG can be written under .tif.
        image.magick(format);
        image.write(chemin(nom).toStdString());
        return chemin(nom);
    }

    QString ecrire_liste(const QString &nom, std::list<Magick::Image> images, const std::string &format)
    {
        // The "format:" prefix together with writeImages puts every frame into the single file.
        Magick::writeImages(images.begin(), images.end(), format + ":" + chemin(nom).toStdString());
        return chemin(nom);
    }

    // Returns an empty string when the read succeeds; only ErreurLecture is caught, so any other
    // exception ends the test.
    static QString erreur_de(const QString &chemin)
    {
        try {
            imagerie::_load_via_imagerie(chemin);
        } catch (const ErreurLecture &e) {
            return e.message();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // Magick must be initialised before any Magick::Image is created.
        Magick::InitializeMagick(nullptr);
        qputenv("HOME", dossier_.path().toLocal8Bit());
    }

    void transparence_sur_blanc_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("TIFF") << "t.tif" << "TIFF" << 1;
        QTest::newRow("TIFF, extension .tiff") << "t.tiff" << "TIFF" << 1;
        QTest::newRow("WebP sans perte") << "t.webp" << "WEBP" << 1;
        QTest::newRow("PSD") << "t.psd" << "PSD" << 1;
        QTest::newRow("BMP") << "t.bmp" << "BMP" << 1;
        QTest::newRow("ICO") << "t.ico" << "ICO" << 1;
        // A PNG under .tif checks that the reader follows the content, not the extension.
        QTest::newRow("PNG nommé .tif") << "png.tif" << "PNG" << 1;
    }

    void transparence_sur_blanc()
    {
        QFETCH(QString, nom);
        QFETCH(QString, format);
        QFETCH(int, tolerance);
        Magick::Image image = vers_magick(moitie_transparente());
        // WebP is written lossless, so the exact grey can be checked with a tolerance of 1.
        if (format == "WEBP")
            image.defineValue("webp", "lossless", "true");
        const QImage lue = imagerie::_load_via_imagerie(ecrire(nom, image, format.toStdString()));
        QCOMPARE(lue.size(), QSize(32, 16));
        // RGB32 shows the alpha channel was removed by flattening.
        QCOMPARE(lue.format(), QImage::Format_RGB32);
        // Black at alpha 128 over white gives 255 × (1 − 128/255) = 127 on each channel.
        QVERIFY2(proche(lue.pixel(4, 8), qRgb(127, 127, 127), tolerance), qPrintable(texte_rgb(lue.pixel(4, 8))));
        QVERIFY2(proche(lue.pixel(24, 8), qRgb(0, 0, 255), tolerance), qPrintable(texte_rgb(lue.pixel(24, 8))));
    }

    void gif_transparent_devient_blanc()
    {
        // Alpha 0 makes the left half fully transparent, so it must come out exactly white.
        const QImage lue = imagerie::_load_via_imagerie(ecrire("t.gif", vers_magick(moitie_transparente(0)), "GIF"));
        QCOMPARE(lue.pixel(4, 8), qRgb(255, 255, 255));
        QCOMPARE(lue.pixel(24, 8), qRgb(0, 0, 255));
    }

    void heic_et_avif_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("format");
        QTest::newRow("HEIC") << "t.heic" << "HEIC";
        QTest::newRow("AVIF") << "t.avif" << "AVIF";
    }

    void heic_et_avif()
    {
        QFETCH(QString, nom);
        QFETCH(QString, format);
        QImage source = uni(QSize(64, 64), Qt::white);
        QPainter(&source).fillRect(0, 0, 32, 64, QColor(200, 40, 40));
        Magick::Image image = vers_magick(source);
        // Opaque, with no alpha plane: a lossy alpha plane can come out partly
        // transparent, which the reader rightly flattens onto white.
        image.matte(false);
        // A high quality keeps the two halves far apart after lossy encoding.
        image.quality(95);
        QString fichier;
        try {
            fichier = ecrire(nom, image, format.toStdString());
        } catch (const std::exception &e) {
            // The test is skipped, not failed, when this ImageMagick has no encoder for the
            // format.
            QSKIP(qPrintable(QString("pas d'encodeur %1 ici : %2").arg(format, e.what())));
        }
        const QImage lue = imagerie::_load_via_imagerie(fichier);
        QCOMPARE(lue.size(), QSize(64, 64));
        // Lossy: the pixels are the library's own decoding of the file, and
        // the two halves stay apart.
        Magick::Image reference(fichier.toStdString());
        // Converting to sRGB makes the reference pixels comparable with the reader's RGB32 output.
        reference.colorSpace(Magick::sRGBColorspace);
        for (const QPoint p : {QPoint(10, 32), QPoint(54, 32)}) {
            const Magick::ColorRGB c = reference.pixelColor(size_t(p.x()), size_t(p.y()));
            // ColorRGB channels run from 0 to 1, so they are scaled by 255 and rounded.
            const QRgb attendu = qRgb(qRound(c.red() * 255), qRound(c.green() * 255), qRound(c.blue() * 255));
            QVERIFY2(proche(lue.pixel(p), attendu, 2), qPrintable(texte_rgb(lue.pixel(p)) + " " + texte_rgb(attendu)));
        }
        // The red half must keep green under 200 and the white half above 230, so the halves stay
        // distinct.
        QVERIFY2(qGreen(lue.pixel(10, 32)) < 200 && qGreen(lue.pixel(54, 32)) > 230, qPrintable(texte_rgb(lue.pixel(10, 32))));
    }

    // Transparency kept: the file made by heif-enc from a PNG with alpha, read as libheif's
    // own heif-convert decodes it, flattened on white; the transparent third, whose hidden
    // colour the encoder smears, comes out white.
    void heic_et_avif_transparents_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("HEIC") << "alpha.heic";
        QTest::newRow("AVIF") << "alpha.avif";
    }

    void heic_et_avif_transparents()
    {
        QFETCH(QString, nom);
        QImage source(96, 48, QImage::Format_ARGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 96; ++x)
                source.setPixel(x, y, x < 32 ? qRgba(200, 40, 40, 255)
                                             : x < 64 ? qRgba(30, 60, 200, 128) : qRgba(0, 255, 0, 0));
        QVERIFY(source.save(chemin("alpha.png")));
        const auto lancer = [](const QString &programme, const QStringList &arguments) {
            QProcess p;
            p.start(programme, arguments);
            // A run counts as success only if it finishes within 60 seconds, exits normally and
            // returns 0.
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        QVERIFY(lancer("heif-enc", {"-q", "90", "-o", chemin(nom), chemin("alpha.png")}));
        QVERIFY(lancer("heif-convert", {chemin(nom), chemin(nom + ".png")}));
        QImage reference(chemin(nom + ".png"));
        QVERIFY(reference.hasAlphaChannel());
        // The reference is flattened with the same function the test compares against.
        reference = rendu::aplatir_sur_blanc(reference);

        // value(0) gives an empty page if nothing was loaded, so the size check fails instead of
        // the index crashing.
        const QImage lue = aiguillage::charger(chemin(nom)).value(0).image();
        QCOMPARE(lue.size(), source.size());
        QCOMPARE(lue.format(), QImage::Format_RGB32);
        for (int y = 0; y < lue.height(); ++y)
            for (int x = 0; x < lue.width(); ++x)
                if (!proche(lue.pixel(x, y), reference.pixel(x, y), 2))
                    QFAIL(qPrintable(QString("(%1, %2) : %3 au lieu de %4")
                                         .arg(x).arg(y).arg(texte_rgb(lue.pixel(x, y)), texte_rgb(reference.pixel(x, y)))));
        // Within the codec's tolerance of the source flattened on white, away from the edges.
        const QImage attendue = rendu::aplatir_sur_blanc(source);
        // The centre of each third is checked with a looser tolerance of 16 for the codec's loss.
        for (const QPoint p : {QPoint(16, 24), QPoint(48, 24), QPoint(80, 24)})
            QVERIFY2(proche(lue.pixel(p), attendue.pixel(p), 16),
                     qPrintable(texte_rgb(lue.pixel(p)) + " " + texte_rgb(attendue.pixel(p))));
    }

    void premiere_image_seulement_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("format");
        QTest::newRow("GIF animé") << "anime.gif" << "GIF";
        QTest::newRow("TIFF de plusieurs pages") << "pages.tif" << "TIFF";
        QTest::newRow("PSD à calques") << "calques.psd" << "PSD";
    }

    void premiere_image_seulement()
    {
        QFETCH(QString, nom);
        QFETCH(QString, format);
        // The first frame differs from the others in both size and colour, so taking any other
        // frame fails both checks.
        std::list<Magick::Image> images = {vers_magick(uni({10, 10}, Qt::red)),
                                           vers_magick(uni({20, 20}, Qt::green)),
                                           vers_magick(uni({20, 20}, Qt::blue))};
        const QImage lue = imagerie::_load_via_imagerie(ecrire_liste(nom, images, format.toStdString()));
        QCOMPARE(lue.size(), QSize(10, 10));
        QCOMPARE(lue.pixel(5, 5), qRgb(255, 0, 0));
    }

    void icone_donne_sa_plus_grande_image_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("icône") << "favori.ico";
        QTest::newRow("curseur (lu par Qt)") << "pointeur.cur";
        QTest::newRow("icône sans extension (lue par Qt)") << "favori";
    }
    void icone_donne_sa_plus_grande_image()
    {
        // Entries of 16, 32, 256 and 48 pixels (the 256 one stored as PNG), each of its own colour.
        QFETCH(QString, nom);
        // The largest entry is third, not last, so the test sees the size chosen and not the
        // position.
        std::list<Magick::Image> images = {vers_magick(uni({16, 16}, Qt::red)), vers_magick(uni({32, 32}, Qt::green)),
                                           vers_magick(uni({256, 256}, Qt::yellow)),
                                           vers_magick(uni({48, 48}, Qt::blue))};
        QFile fichier(ecrire_liste(nom, images, "ICO"));
        QVERIFY(fichier.open(QIODevice::ReadWrite));
        // The byte at offset 2 holds the directory type, 1 for an icon; setting it to 2 marks a
        // cursor.
        if (nom.endsWith(".cur")) { // the same directory, of type 2
            fichier.seek(2);
            fichier.write(QByteArray("\x02", 1));
        }
        fichier.close();
        // images_de pulls the images out of the dispatcher's result; a single page is expected.
        const QList<QImage> lues = images_de(aiguillage::charger(fichier.fileName()));
        QCOMPARE(lues.size(), 1);
        QCOMPARE(lues[0].size(), QSize(256, 256));
        QCOMPARE(lues[0].pixel(128, 128), qRgb(255, 255, 0));
    }

    void redressee_par_son_orientation()
    {
        QImage source = uni({20, 10}, Qt::white);
        source.setPixel(0, 0, qRgb(255, 0, 0));
        Magick::Image image = vers_magick(source);
        // RightTop asks for a quarter turn clockwise: 20 × 10 becomes 10 × 20, and the red
        // top-left pixel moves to (9, 0).
        image.orientation(Magick::RightTopOrientation);
        const QImage lue = imagerie::_load_via_imagerie(ecrire("tourne.tif", image, "TIFF"));
        QCOMPARE(lue.size(), QSize(10, 20));
        QCOMPARE(lue.pixel(9, 0), qRgb(255, 0, 0));
    }

    void cmjn_et_16_bits()
    {
        Magick::Image cmjn = vers_magick(uni({8, 8}, Qt::red));
        cmjn.colorSpace(Magick::CMYKColorspace);
        const QString tif = ecrire("cmjn.tif", cmjn, "TIFF");
        QImage lue = imagerie::_load_via_imagerie(tif);
        // Without a profile of its own, CMYK goes through the standard CMYK profile, never
        // the naive formula: the colour ImageMagick gives through that same profile.
        QProcess reference;
        // ImageMagick converts through the same standard CMYK and sRGB profiles and prints the
        // centre pixel as raw 8-bit RGB.
        reference.start("convert", {tif, "-profile", "/usr/share/color/icc/ghostscript/default_cmyk.icc", "-profile",
                                    "/usr/share/color/icc/colord/sRGB.icc", "-crop", "1x1+4+4", "-depth", "8", "rgb:-"});
        QVERIFY(reference.waitForFinished(60000));
        const QByteArray rgb = reference.readAllStandardOutput();
        // A 1 × 1 crop at depth 8 gives exactly three bytes.
        QCOMPARE(rgb.size(), 3);
        const QRgb attendu = qRgb(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2]));
        QVERIFY2(proche(lue.pixel(4, 4), attendu, 12), qPrintable(texte_rgb(lue.pixel(4, 4)) + " " + texte_rgb(attendu)));
        // Green above 10 rules out the naive formula, which would return pure red (0 green) for
        // this colour.
        QVERIFY(qGreen(attendu) > 10);

        Magick::Image gris = vers_magick(uni({8, 8}, QColor(128, 128, 128)));
        gris.type(Magick::GrayscaleType);
        gris.depth(16);
        lue = imagerie::_load_via_imagerie(ecrire("gris16.tif", gris, "TIFF"));
        // The 16-bit grey must come back to 128 within 1.
        QVERIFY2(proche(lue.pixel(4, 4), qRgb(128, 128, 128), 1), qPrintable(texte_rgb(lue.pixel(4, 4))));
    }

    void formats_refuses_sans_lecture_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("attendu");
        // Each content disagrees with its extension and must be refused on the content alone; the
        // message names the detected kind or says "non reconnu".
        QTest::newRow("SVG nommé .tif")
            << "dessin.tif"
            << QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")
            << "SVG";
        QTest::newRow("PDF nommé .gif") << "doc.gif" << QByteArray("%PDF-1.4\n1 0 obj<<>>endobj\n%%EOF") << "PDF";
        // This PostScript asks to run a file from disk, so it must be refused before any
        // interpreter sees it.
        QTest::newRow("PostScript nommé .bmp") << "ps.bmp" << QByteArray("%!PS-Adobe-3.0\n(/etc/passwd) run\n") << "PS";
        QTest::newRow("script MVG nommé .psd")
            << "script.psd" << QByteArray("push graphic-context\nviewbox 0 0 10 10\nimage over 0,0 0,0 'x'\n")
            << "non reconnu";
        // An empty file has no content to decide on and counts as unknown.
        QTest::newRow("fichier vide") << "vide.webp" << QByteArray() << "non reconnu";
    }

    void formats_refuses_sans_lecture()
    {
        QFETCH(QString, nom);
        QFETCH(QByteArray, contenu);
        QFETCH(QString, attendu);
        const QString message = erreur_de(ecrire(nom, contenu));
        // Only a part of the message is required, leaving the rest of its wording free.
        QVERIFY2(message.contains(attendu), qPrintable(message));
    }

    void images_abimees_disent_leur_cause_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("format");
        for (const char *f : {"TIFF", "WEBP", "GIF", "BMP", "PSD", "ICO"})
            QTest::newRow(f) << QString("abime.%1").arg(QString(f).toLower()) << f;
    }

    // Cut short or with bytes overwritten, a file fails with a message or
    // still reads: never a crash.
    void images_abimees_disent_leur_cause()
    {
        QFETCH(QString, nom);
        QFETCH(QString, format);
        Magick::Image image = vers_magick(moitie_transparente());
        image.magick(format.toStdString());
        Magick::Blob blob;
        image.write(&blob);
        const QByteArray entier(static_cast<const char *>(blob.data()), qsizetype(blob.length()));

        // Cut in half: a French cause naming the format, never the library's
        // own text, or (PSD keeps going on short data) the image at its size.
        const QString coupe = ecrire(nom, entier.left(entier.size() / 2));
        try {
            QCOMPARE(imagerie::_load_via_imagerie(coupe).size(), QSize(32, 16));
        } catch (const ErreurLecture &e) {
            // The message must begin with the French cause followed by the format's name.
            QVERIFY2(e.message().startsWith(QString("image %1 endommagée ou tronquée").arg(format == "WEBP" ? "WEBP" : format)),
                     qPrintable(e.message()));
        }

        // Forty reproducible mutations: position = 8 + (i × 7919) mod (size − 8) always spares the
        // first 8 bytes; for i = 1 and 1000 bytes that gives 8 + 975 = 983, and a second byte at
        // 983 × 3 mod 1000 = 949 becomes 0xFF.
        for (int i = 0; i < 40; ++i) {
            QByteArray mute = entier;
            const int position = 8 + (i * 7919) % std::max(1, int(mute.size()) - 8);
            // The XOR mask changes with i, so each pass alters the byte differently.
            mute[position] = char(mute[position] ^ (0x5A + i));
            mute[(position * 3) % mute.size()] = char(0xFF);
            try {
                // A read or an ErreurLecture both pass; any other exception or a crash fails the
                // test.
                imagerie::_load_via_imagerie(ecrire(nom, mute));
            } catch (const ErreurLecture &) {
            }
        }
    }

    void bombes_arretees_par_les_limites_data()
    {
        QTest::addColumn<quint32>("cote");
        QTest::newRow("60000 × 60000") << quint32(60000);
        QTest::newRow("20000 × 20000") << quint32(20000);
        // Three sizes, all refused by the limits, from a header whose data is only 64 bytes.
        QTest::newRow("12000 × 12000") << quint32(12000);
    }

    void bombes_arretees_par_les_limites()
    {
        QFETCH(quint32, cote);
        QElapsedTimer chrono;
        chrono.start();
        const QString message = erreur_de(ecrire("bombe.tif", tiff_geant(cote, cote)));
        // An empty message would mean the giant image was decoded.
        QVERIFY2(!message.isEmpty(), "l'image géante a été décodée");
        QVERIFY2(message.startsWith("image TIFF trop grande"), qPrintable(message));
        // No backtick may appear, so the library's raw text stays out of the message.
        QVERIFY2(!message.contains("`"), qPrintable(message));
        // The refusal must come within 20 seconds, before any real decoding of the giant size.
        QVERIFY2(chrono.elapsed() < 20000, qPrintable(QString::number(chrono.elapsed())));
    }

    void raw_developpe_par_libraw()
    {
        const QString fichier = ecrire("capteur.dng", dng_minimal());
        // The raw developer gives a 64 × 64 RGB32 image, and the general reader must return the
        // same image for a .dng.
        const QImage developpee = lecture_raw::_load_raw(fichier);
        QCOMPARE(developpee.size(), QSize(64, 64));
        QCOMPARE(developpee.format(), QImage::Format_RGB32);
        QCOMPARE(imagerie::_load_via_imagerie(fichier), developpee);
    }

    void raw_non_developpable_donne_l_image_du_fichier_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("format");
        QTest::newRow("TIFF nommé .dng") << "tiff.dng" << "TIFF";
        QTest::newRow("TIFF nommé .cr2") << "tiff.cr2" << "TIFF";
        QTest::newRow("JPEG nommé .nef") << "jpeg.nef" << "JPEG";
        QTest::newRow("PNG nommé .arw") << "png.arw" << "PNG";
    }

    void raw_non_developpable_donne_l_image_du_fichier()
    {
        QFETCH(QString, nom);
        QFETCH(QString, format);
        // Ordinary images under raw extensions: the raw developer refuses them, and the general
        // reader falls back to the file's own image.
        const QString fichier = ecrire(nom, vers_magick(uni({24, 16}, Qt::blue)), format.toStdString());
        QVERIFY_THROWS_EXCEPTION(ErreurLecture, lecture_raw::_load_raw(fichier));
        const QImage lue = imagerie::_load_via_imagerie(fichier);
        QCOMPARE(lue.size(), QSize(24, 16));
        // A tolerance of 4 allows for the JPEG row's loss.
        QVERIFY(proche(lue.pixel(12, 8), qRgb(0, 0, 255), 4));
    }

    void raw_non_developpable_donne_son_apercu()
    {
        Magick::Image vert = vers_magick(uni({48, 32}, QColor(0, 192, 0)));
        vert.magick("JPEG");
        Magick::Blob blob;
        vert.write(&blob);
        const QByteArray jpeg(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
        const QString fichier = ecrire("apercu.dng", dng_avec_apercu(jpeg));
        // The cut-short mosaic makes development fail, so the reader must return the stored 48 ×
        // 32 preview.
        QVERIFY_THROWS_EXCEPTION(ErreurLecture, lecture_raw::_load_raw(fichier));
        const QImage lue = imagerie::_load_via_imagerie(fichier);
        QCOMPARE(lue.size(), QSize(48, 32));
        QVERIFY2(proche(lue.pixel(24, 16), qRgb(0, 192, 0), 6), qPrintable(texte_rgb(lue.pixel(24, 16))));
    }

    void raw_illisible_donne_l_erreur_du_lecteur()
    {
        // A TIFF-like header followed by junk: reading must fail with a message, not return an
        // image.
        const QString message = erreur_de(ecrire("abime.nef", QByteArray("II*\0garbage", 11) + QByteArray(100, 'x')));
        QVERIFY(!message.isEmpty());
    }

    void absent_est_une_erreur_d_acces()
    {
        // A missing file raises ErreurAcces for both a raw and a non-raw extension.
        QVERIFY_THROWS_EXCEPTION(ErreurAcces, imagerie::_load_via_imagerie(chemin("absent.tif")));
        QVERIFY_THROWS_EXCEPTION(ErreurAcces, imagerie::_load_via_imagerie(chemin("absent.dng")));
    }

    void aiguillage_par_la_bibliotheque()
    {
        // Qt has no PSD reader: only the image library can give this page.
        const QString fichier = ecrire("aiguille.psd", vers_magick(moitie_transparente()), "PSD");
        const QList<QImage> pages = images_de(aiguillage::charger(fichier));
        QCOMPARE(pages.size(), 1);
        // The PSD's left half must come back flattened to grey, within 1 of 127.
        QVERIFY(proche(pages[0].pixel(4, 8), qRgb(127, 127, 127), 1));
    }
};

QTEST_MAIN(TstImagerie)
#include "tst_imagerie.moc"
