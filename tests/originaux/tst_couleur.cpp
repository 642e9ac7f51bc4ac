/*
 * Tests the colour module on JPEG, PNG and ICC data. The tests take ICC profiles out of JPEG APP2
 * segments and PNG chunks, load profiles, convert pixels to sRGB and turn CMYK bytes into sRGB
 * pictures. The helpers build JPEGs with chosen segments placed inside them and convert one pixel
 * at a time through `vers_srgb`. The expected colours come from ImageMagick. The tests need the
 * ICC files in the two system directories below and the `convert` command.
 */
#include "originaux/couleur.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// System directories where the test profiles are read from; every profile test depends on these
// files being present.
const QString COLORD = QStringLiteral("/usr/share/color/icc/colord/");
const QString GHOSTSCRIPT = QStringLiteral("/usr/share/color/icc/ghostscript/");

// Returns an empty array when the file cannot be opened, so a missing profile shows up as empty
// data rather than as an error.
QByteArray contenu(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small JPEG made by Qt with `segments` put right after its start marker.
QByteArray jpeg_avec(const QList<QByteArray> &segments)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray jpeg;
    QBuffer tampon(&jpeg);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "JPEG");
    QByteArray milieu;
    for (const QByteArray &s : segments)
        milieu += s;
    // `left(2)` is the JPEG start-of-image marker, so the given segments come before every segment
    // Qt wrote, including its frame header.
    return jpeg.left(2) + milieu + jpeg.mid(2);
}

// Builds a JPEG marker segment: 0xFF, the marker, a big-endian 16-bit length, then the payload.
// The length counts its own two bytes plus the payload but not the marker, so a 10-byte payload
// gives length 12, written as 0x00 0x0C.
QByteArray segment(char marqueur, const QByteArray &charge)
{
    const int longueur = int(charge.size()) + 2;
    return QByteArray("\xff", 1) + marqueur + char(longueur >> 8) + char(longueur & 0xff) + charge;
}

// An APP2 (0xE2) segment holds the 12-byte "ICC_PROFILE" tag with its NUL, then a one-based
// sequence number and the total count, each one byte, then this piece of the profile.
QByteArray morceau_icc(const QByteArray &icc, int rang, int compte)
{
    return segment('\xe2', QByteArray("ICC_PROFILE\0", 12) + char(rang) + char(compte) + icc);
}

// Puts the colour into a 1×1 picture of the given format, converts that picture in place and reads
// the pixel back.
QColor converti(const QColor &c, const colorimetrie::Profil &p, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(1, 1, format);
    image.setPixelColor(0, 0, c);
    colorimetrie::vers_srgb(image, p);
    return image.pixelColor(0, 0);
}

// Each RGB channel may differ by up to `tolerance`, but alpha must match exactly, so any change to
// alpha is caught.
bool proche(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == b.alpha();
}

QString texte(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

class TstCouleur : public QObject
{
    Q_OBJECT

private slots:
    // A profile split over APP2 segments is put together by sequence number;
    // a damaged set gives no profile rather than a wrong one.
    void jpeg_morceaux_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("attendu");
        const QByteArray icc = contenu(COLORD + "ProPhotoRGB.icc");
        QVERIFY(icc.size() > 3000);
        // Cuts the profile at 1000 and 2000 bytes; the size check above makes sure the third piece
        // is not empty.
        const QByteArray a = icc.left(1000), b = icc.mid(1000, 1000), c = icc.mid(2000);
        QTest::newRow("un morceau") << jpeg_avec({morceau_icc(icc, 1, 1)}) << true;
        QTest::newRow("trois, dans le désordre")
            << jpeg_avec({morceau_icc(c, 3, 3), morceau_icc(a, 1, 3), morceau_icc(b, 2, 3)}) << true;
        // Sequence 2 of 3 is absent, so the set is incomplete.
        QTest::newRow("un morceau manque") << jpeg_avec({morceau_icc(a, 1, 3), morceau_icc(c, 3, 3)}) << false;
        // Two pieces both claim sequence 1, and there are three pieces although the count says 2.
        QTest::newRow("rang en double")
            << jpeg_avec({morceau_icc(a, 1, 2), morceau_icc(b, 1, 2), morceau_icc(c, 2, 2)}) << false;
        // The two pieces disagree on the total count, 2 against 3.
        QTest::newRow("comptes contraires") << jpeg_avec({morceau_icc(a, 1, 2), morceau_icc(b + c, 2, 3)}) << false;
        // Sequence numbers start at 1, so 0 is invalid even with count 1.
        QTest::newRow("rang zéro") << jpeg_avec({morceau_icc(icc, 0, 1)}) << false;
        // The profile is over 3000 bytes, so cutting the file at 1500 bytes ends it inside the
        // only APP2 segment.
        QTest::newRow("segment coupé") << jpeg_avec({morceau_icc(icc, 1, 1)}).left(1500) << false;
    }

    void jpeg_morceaux()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, attendu);
        const colorimetrie::InfosJpeg infos = colorimetrie::lire_jpeg(jpeg);
        // Taken together with the next check, a failure must give an empty profile, not just a
        // different one.
        QCOMPARE(infos.icc == contenu(COLORD + "ProPhotoRGB.icc"), attendu);
        QCOMPARE(infos.icc.isEmpty(), !attendu);
        // Only the whole files are checked here, because the cut file stops before Qt's frame
        // header, which sits after the large APP2 segment.
        if (jpeg.size() > 1500)
            QCOMPARE(infos.composantes, 3);
        // What the pixels are then converted with follows: ProPhoto, or sRGB.
        QCOMPARE(colorimetrie::profil_jpeg(jpeg).srgb(), !attendu);
    }

    // A PNG's colour chunks as ImageMagick writes them; a damaged iCCP is no profile.
    void png_morceaux()
    {
        QTemporaryDir dossier;
        const QString iccp = dossier.filePath("iccp.png"), gama = dossier.filePath("gama.png");
        // ImageMagick writes a PNG with the Adobe RGB profile in an iCCP chunk; `execute` returns
        // 0 on success.
        QCOMPARE(QProcess::execute("convert", {"-size", "8x8", "xc:rgb(41,160,60)", "-profile",
                                               COLORD + "AdobeRGB1998.icc", "PNG24:" + iccp}),
                 0);
        // Leaves out every other colour chunk, so gAMA is the only colour information in this
        // file.
        QCOMPARE(QProcess::execute("convert", {"-size", "8x8", "xc:rgb(120,80,200)", "-set", "gamma", "0.7",
                                               "-define", "png:exclude-chunks=sRGB,cHRM,bKGD,iCCP", "PNG24:" + gama}),
                 0);
        const QByteArray octets = contenu(iccp);
        QCOMPARE(colorimetrie::lire_png(octets).icc, contenu(COLORD + "AdobeRGB1998.icc"));
        QVERIFY(colorimetrie::profil_png(octets).description().contains("Adobe RGB (1998)"));

        const colorimetrie::InfosPng g = colorimetrie::lire_png(contenu(gama));
        QVERIFY(g.icc.isEmpty() && !g.chromaticites);
        QCOMPARE(g.gamma, 0.7);
        // A gamma of 0.7 with no other chunk must still give a profile that is not sRGB.
        QVERIFY(!colorimetrie::profil_png(contenu(gama)).srgb());

        QByteArray abime = octets;
        // Overwrites 40 bytes inside the iCCP chunk's data; the damaged chunk must give no
        // profile, so the result falls back to sRGB.
        const qsizetype i = abime.indexOf("iCCP");
        for (qsizetype k = i + 20; k < i + 60; ++k)
            abime[k] = char(0x5a);
        QVERIFY(colorimetrie::lire_png(abime).icc.isEmpty());
        QVERIFY(colorimetrie::profil_png(abime).srgb());
    }

    void profils()
    {
        const colorimetrie::Profil adobe = colorimetrie::Profil::depuis_icc(contenu(COLORD + "AdobeRGB1998.icc"));
        QVERIFY(adobe.description().contains("Adobe RGB (1998)"));
        QVERIFY(!adobe.srgb());
        QCOMPARE(adobe.canaux(), 3);
        // One profile, one shared value: photos of one camera make it once.
        QCOMPARE(colorimetrie::Profil::depuis_icc(contenu(COLORD + "AdobeRGB1998.icc")).empreinte(), adobe.empreinte());
        // sRGB under its own name costs nothing.
        const colorimetrie::Profil srgb = colorimetrie::Profil::depuis_icc(contenu(COLORD + "sRGB.icc"));
        QVERIFY(srgb.srgb());
        // A profile recognised as sRGB still keeps its ICC bytes.
        QVERIFY(!srgb.icc().isEmpty());
        // A default-built profile describes itself as sRGB.
        QCOMPARE(colorimetrie::Profil().description(), QStringLiteral("sRGB"));
        // Bytes that are not a profile give sRGB rather than a failure.
        QVERIFY(colorimetrie::Profil::depuis_icc(QByteArray(500, 'x')).srgb());
        const colorimetrie::Profil cmjn = colorimetrie::cmjn_standard();
        QCOMPARE(cmjn.espace(), colorimetrie::Espace::Cmjn);
        QCOMPARE(cmjn.canaux(), 4);
        // A grey profile has one channel, where RGB has 3 and CMYK has 4.
        QCOMPARE(colorimetrie::Profil::depuis_icc(contenu(GHOSTSCRIPT + "default_gray.icc")).canaux(), 1);
    }

    // Expected colours are ImageMagick's (-profile … -profile sRGB.icc) for the same pixel.
    void conversion_data()
    {
        QTest::addColumn<QString>("profil");
        QTest::addColumn<QColor>("entree");
        QTest::addColumn<QColor>("attendu");
        QTest::addColumn<int>("format");
        // The same colour as the PNG test: (96,159,70) in Adobe RGB is expected as (41,160,60) in
        // sRGB.
        QTest::newRow("Adobe RGB") << COLORD + "AdobeRGB1998.icc" << QColor(96, 159, 70) << QColor(41, 160, 60)
                                   << int(QImage::Format_RGB32);
        QTest::newRow("rouge et vert échangés") << COLORD + "SwappedRedAndGreen.icc" << QColor(200, 40, 40)
                                                << QColor(40, 200, 40) << int(QImage::Format_RGB32);
        QTest::newRow("alpha gardé") << COLORD + "AdobeRGB1998.icc" << QColor(96, 159, 70, 128)
                                     << QColor(41, 160, 60, 128) << int(QImage::Format_ARGB32);
        // Alpha is 255, so premultiplication leaves the values alone and the swap is tested on its
        // own.
        QTest::newRow("prémultiplié") << COLORD + "SwappedRedAndGreen.icc" << QColor(200, 40, 40, 255)
                                      << QColor(40, 200, 40, 255) << int(QImage::Format_ARGB32_Premultiplied);
        // An sRGB profile must leave the pixel unchanged.
        QTest::newRow("sRGB") << COLORD + "sRGB.icc" << QColor(12, 34, 56) << QColor(12, 34, 56)
                              << int(QImage::Format_RGB32);
    }

    void conversion()
    {
        QFETCH(QString, profil);
        QFETCH(QColor, entree);
        QFETCH(QColor, attendu);
        QFETCH(int, format);
        const QColor c = converti(entree, colorimetrie::Profil::depuis_icc(contenu(profil)), QImage::Format(format));
        // Allows 2 levels per channel; on failure the message prints the colour actually obtained.
        QVERIFY2(proche(c, attendu, 2), qPrintable(texte(c)));
    }

    // A large picture is converted in stripes on several threads: every row gets done, once.
    void grande_image_par_bandes()
    {
        const colorimetrie::Profil p = colorimetrie::Profil::depuis_icc(contenu(COLORD + "SwappedRedAndGreen.icc"));
        // 1001 rows do not split evenly into stripes. Green follows the row number, so a row done
        // twice or not at all shows up as a mismatch against the single-pixel conversion.
        QImage image(1500, 1001, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(200, y % 256, 40));
        colorimetrie::vers_srgb(image, p);
        for (int y = 0; y < image.height(); ++y) {
            const QColor attendu = converti(QColor(200, y % 256, 40), p);
            QVERIFY2(image.pixelColor(0, y) == attendu && image.pixelColor(1499, y) == attendu,
                     qPrintable(QString::number(y)));
        }
    }

    // CMYK by the profile, inverted storage undone; no profile: no picture, never a guess.
    void cmjn()
    {
        const colorimetrie::Profil p = colorimetrie::cmjn_standard();
        // The second group of four bytes is the byte complement of the first: 255 minus each
        // value.
        const uchar encre[8] = {0, 255, 255, 0, 255, 0, 0, 255}; // full magenta and yellow, then inverted
        const QImage droite = colorimetrie::cmjn_en_srgb(encre, 1, 1, 4, false, p);
        // Reading the complemented bytes with the inversion flag set must give the same pixel as
        // reading the plain bytes.
        const QImage inverse = colorimetrie::cmjn_en_srgb(encre + 4, 1, 1, 4, true, p);
        QCOMPARE(droite.pixel(0, 0), inverse.pixel(0, 0));
        QCOMPARE(qAlpha(droite.pixel(0, 0)), 255);
        // Full magenta plus full yellow must come out red: strong red, weak green and weak blue.
        QVERIFY2(qRed(droite.pixel(0, 0)) > 200 && qGreen(droite.pixel(0, 0)) < 80 && qBlue(droite.pixel(0, 0)) < 80,
                 qPrintable(texte(droite.pixelColor(0, 0))));
        // A default profile is sRGB, not CMYK, so the result must be a null picture.
        QVERIFY(colorimetrie::cmjn_en_srgb(encre, 1, 1, 4, false, colorimetrie::Profil()).isNull());
    }
};

QTEST_MAIN(TstCouleur)
#include "tst_couleur.moc"
