/*
 * Tests the fast encoders by reading their output back with reference decoders. A zlib stream from
 * deflate_rapide is inflated by Qt's qUncompress and by libdeflate. A PNG from png_rapide::ecrire
 * is decoded by Qt, and png_rapide::lire must then give the same pixels, format and resolution as
 * Qt. Formats the writer refuses, palette PNGs, and truncated or altered files must make the fast
 * reader return nothing, so those cases fall back to Qt. base64_rapide is checked against
 * QByteArray::toBase64, and its incremental Decodeur is fed in two pieces cut at several places.
 * Every generator below is seeded, so each data row holds the same bytes on every run.
 */
#include "output/base64_rapide.h"
#include "originaux/deflate_rapide.h"
#include "originaux/png_rapide.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

#include <libdeflate.h>

#include <bit>
#include <memory>

namespace {

// Each byte value from 0 to 255 is equally likely, so the deflate encoder finds almost nothing to
// match. The seed keeps a failing row reproducible.
QByteArray aleatoire(qsizetype n, quint32 graine)
{
    QByteArray o(n, Qt::Uninitialized);
    QRandomGenerator g(graine);
    for (char &c : o)
        c = char(g.bounded(256));
    return o;
}

// What a photograph's filtered rows look like: small residues around zero.
QByteArray residus(qsizetype n)
{
    QByteArray o(n, Qt::Uninitialized);
    QRandomGenerator g(7);
    // bounded(9) - 4 gives values from -4 to 4, stored as the bytes 0xFC to 0xFF and 0x00 to 0x04.
    for (char &c : o)
        c = char(int(g.bounded(9)) - 4);
    return o;
}

// Byte k drawn with probability 2^-(k+1): Huffman trees deeper than DEFLATE's
// fifteen bits, which the encoder must flatten.
QByteArray geometrique(qsizetype n)
{
    QByteArray o(n, Qt::Uninitialized);
    QRandomGenerator g(11);
    for (char &c : o)
        c = char(std::countr_zero(g.generate() | 0x80000000u));
    return o;
}

// The image is built in ARGB32 and converted only at the end, so every format gets the same
// pattern for a given seed. A format without alpha drops the alpha channel in convertToFormat.
QImage bruit(int w, int h, QImage::Format format, quint32 graine = 1)
{
    QImage i(w, h, QImage::Format_ARGB32);
    QRandomGenerator g(graine);
    for (int y = 0; y < h; ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(i.scanLine(y));
        for (int x = 0; x < w; ++x)
            // A gradient with noise, and an alpha that varies across the image.
            ligne[x] = qRgba((x * 255 / w + int(g.bounded(16))) & 255, (y * 7) & 255, int(g.bounded(256)),
                             (x + y) % 256);
    }
    return i.convertToFormat(format);
}

} // namespace

class TstPngRapide : public QObject
{
    Q_OBJECT

private slots:
    void deflate_relu_par_zlib_et_libdeflate_data()
    {
        QTest::addColumn<QByteArray>("donnees");
        QTest::newRow("vide") << QByteArray();
        QTest::newRow("un octet") << QByteArray("x");
        // Three million zero bytes need long runs of back-references at DEFLATE's longest match of
        // 258.
        QTest::newRow("zéros, copies de 258") << QByteArray(3'000'000, '\0');
        QTest::newRow("incompressible, blocs stockés") << aleatoire(200'000, 3);
        QTest::newRow("résidus de photo") << residus(1'500'000);
        // The period is three bytes, so every match has a distance of 3 and overlaps its own
        // output.
        QTest::newRow("motif de trois octets") << QByteArray("\x10\x80\xff").repeated(100'000);
        QTest::newRow("fréquences très inégales, codes à raccourcir") << geometrique(300'000);
        QTest::newRow("texte répété") << QByteArray("Le vélin, la presse et le papier. ").repeated(5000);
        // The input changes character twice, from noise to zeros and back, within one stream.
        QTest::newRow("bruit puis zéros puis bruit")
            << aleatoire(70'000, 5) + QByteArray(100'000, '\0') + aleatoire(40'000, 6);
    }

    void deflate_relu_par_zlib_et_libdeflate()
    {
        QFETCH(QByteArray, donnees);
        const auto n = size_t(donnees.size());
        // The output buffer is sized by borne(n), and the next check holds the encoder to that
        // same bound.
        std::unique_ptr<uchar[]> sortie(new uchar[deflate_rapide::borne(n)]);
        const size_t m = deflate_rapide::zlib(reinterpret_cast<const uchar *>(donnees.constData()), n, sortie.get());
        QVERIFY(m <= deflate_rapide::borne(n));

        // zlib itself, behind Qt's four-byte length prefix.
        QByteArray avec_taille(4, Qt::Uninitialized);
        // qUncompress expects the uncompressed length as a big-endian 32-bit prefix before the
        // zlib stream.
        qToBigEndian(quint32(n), avec_taille.data());
        avec_taille.append(reinterpret_cast<const char *>(sortie.get()), qsizetype(m));
        QCOMPARE(qUncompress(avec_taille), donnees);

        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        QByteArray relu(donnees.size(), Qt::Uninitialized);
        size_t lus = 0;
        // Because an actual-size pointer is passed, libdeflate accepts output shorter than the
        // buffer. That is why lus is compared with n on its own. libdeflate also checks the
        // stream's Adler-32 trailer.
        QCOMPARE(int(libdeflate_zlib_decompress(d, sortie.get(), m, relu.data(), n, &lus)), int(LIBDEFLATE_SUCCESS));
        libdeflate_free_decompressor(d);
        QCOMPARE(lus, n);
        QCOMPARE(relu, donnees);
    }

    void png_lu_par_qt_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("RGB32") << bruit(301, 97, QImage::Format_RGB32);
        QTest::newRow("ARGB32") << bruit(64, 50, QImage::Format_ARGB32);
        QTest::newRow("ARGB32 prémultiplié") << bruit(64, 50, QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("gris") << bruit(77, 31, QImage::Format_Grayscale8);
        QTest::newRow("RGB888") << bruit(33, 20, QImage::Format_RGB888);
        QTest::newRow("RGBA8888") << bruit(33, 20, QImage::Format_RGBA8888);
        QTest::newRow("RGBX8888") << bruit(33, 20, QImage::Format_RGBX8888);
        QTest::newRow("BGR888") << bruit(33, 20, QImage::Format_BGR888);
        QTest::newRow("RGB16") << bruit(40, 8, QImage::Format_RGB16);
        QTest::newRow("un pixel") << bruit(1, 1, QImage::Format_RGB32);
        QTest::newRow("une colonne") << bruit(1, 500, QImage::Format_ARGB32);
        // 11811 dots per metre is about 300 dpi (11811 / 39.37), and 5906 is about 150. Unequal
        // axes check that x and y are carried separately.
        QImage uni(800, 600, QImage::Format_RGB32);
        uni.fill(Qt::white);
        uni.setDotsPerMeterX(11811);
        uni.setDotsPerMeterY(5906);
        QTest::newRow("page blanche à 300 × 150 ppp") << uni;
    }

    void png_lu_par_qt()
    {
        QFETCH(QImage, image);
        const QByteArray png = png_rapide::ecrire(image);
        QVERIFY(!png.isEmpty());
        // taille reads the size from the PNG bytes without decoding the image.
        QCOMPARE(png_rapide::taille(png), image.size());
        const QImage qt = QImage::fromData(png, "PNG");
        QVERIFY(!qt.isNull());
        // Qt may decode to a format other than the source. Both sides are therefore converted to
        // ARGB32 or RGB32, depending on the source's alpha. Converting a premultiplied image to
        // ARGB32 also undoes the premultiplication.
        const QImage::Format attendu = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        if (image.format() == QImage::Format_Grayscale8)
            QCOMPARE(qt, image);
        else
            QCOMPARE(qt.convertToFormat(attendu), image.convertToFormat(attendu));
        QCOMPARE(qt.dotsPerMeterX(), image.dotsPerMeterX());
        QCOMPARE(qt.dotsPerMeterY(), image.dotsPerMeterY());

        // Our reader gives what Qt's gives, format included.
        const std::optional<QImage> lu = png_rapide::lire(png);
        QVERIFY(lu.has_value());
        QCOMPARE(lu->format(), qt.format());
        QCOMPARE(*lu, qt);
        QCOMPARE(lu->dotsPerMeterX(), qt.dotsPerMeterX());
    }

    void sortes_laissees_a_qt()
    {
        // Indexed8 is a palette image. Along with RGBA64 and Mono, it is one of the formats for
        // which ecrire returns an empty array.
        QImage palette = bruit(20, 20, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
        QVERIFY(png_rapide::ecrire(palette).isEmpty());
        QVERIFY(png_rapide::ecrire(bruit(20, 20, QImage::Format_RGBA64)).isEmpty());
        QVERIFY(png_rapide::ecrire(QImage(8, 8, QImage::Format_Mono)).isEmpty());
        // Qt's writer makes a palette PNG of it: our reader leaves it to Qt's.
        QByteArray png;
        // The QBuffer writes straight into png, so Qt's own palette PNG can be handed to lire.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QVERIFY(palette.save(&b, "PNG"));
        QVERIFY(!png_rapide::lire(png).has_value());
        QVERIFY(!png_rapide::lire("pas un png").has_value());
        QVERIFY(!png_rapide::taille("pas un png").isValid());
    }

    void png_abime_laisse_a_qt()
    {
        QByteArray png = png_rapide::ecrire(bruit(200, 100, QImage::Format_RGB32));
        QVERIFY(png_rapide::lire(png).has_value());
        // Keeping the first half drops the file's end, including the rest of the image data.
        QByteArray tronque = png.left(png.size() / 2);
        QVERIFY(!png_rapide::lire(tronque).has_value());
        // XOR with 0x55 flips four bits of the middle byte. Both lire and Qt must then refuse the
        // file.
        png[png.size() / 2] = char(png[png.size() / 2] ^ 0x55); // the IDAT's CRC no longer holds
        QVERIFY(!png_rapide::lire(png).has_value());
        QVERIFY(QImage::fromData(png, "PNG").isNull());
    }

    void base64_comme_qt()
    {
        // Lengths 0 to 4 cover every padding case: 1 byte gives two '=', 2 bytes give one, and 3
        // bytes give none. 100001 = 3 × 33333 + 2 ends with one '='.
        for (const QByteArray &octets : {QByteArray(), QByteArray("a"), QByteArray("ab"), QByteArray("abc"),
                                         QByteArray("abcd"), aleatoire(100'001, 9)}) {
            const QByteArray texte = base64_rapide::encoder(octets);
            QCOMPARE(texte, octets.toBase64());
            // Decoded in pieces cut anywhere, as the file's blocks cut it.
            for (const qsizetype coupe : {qsizetype(0), qsizetype(1), texte.size() / 2 + 1, texte.size()}) {
                // This clamps the cut inside the text. For empty input, texte.size() / 2 + 1 is 1,
                // so c becomes 0.
                const qsizetype c = std::min(coupe, texte.size());
                base64_rapide::Decodeur d;
                d.ajouter(texte.constData(), c);
                d.ajouter(texte.constData() + c, texte.size() - c);
                QCOMPARE(d.fin(), octets);
            }
        }
        // Each string must decode to nothing. In order: a character outside the alphabet, padding
        // in the middle, a lone character, data after padding, and three '='.
        for (const char *faux : {"QUJD*", "QU=JD", "Q", "QUJDRA=x", "QUJDR==="}) {
            base64_rapide::Decodeur d;
            d.ajouter(faux, qsizetype(qstrlen(faux)));
            QVERIFY2(d.fin().isEmpty(), faux);
        }
    }
};

QTEST_MAIN(TstPngRapide)
#include "tst_png_rapide.moc"
