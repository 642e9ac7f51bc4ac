/*
 * Tests `Original` handles and the shared `originaux::Cache`. The cache decodes encoded pictures
 * on demand within a byte budget, evicts the least recently served entries, never evicts pixels a
 * caller still holds, and counts decodes, occupation and peak. The tests also cover reduced copies
 * made without a full decode, rotation, passing a photo's own bytes to a PDF, handle identity, and
 * the default budget read from the environment. The cache is a process-wide singleton, so `init`
 * empties it and resets its counters before each test.
 */
#include "originaux/cache_originaux.h"
#include "originaux/original.h"
#include "originaux/sources.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtConcurrent>
#include <QtTest>

namespace {

// One test picture is 64×48 at 4 bytes per pixel, which is 12288 bytes; budgets and expected
// occupations are given as multiples of it.
constexpr int L = 64, H = 48;
constexpr qint64 OCTETS_IMAGE = qint64(L) * H * 4;

QByteArray jpeg(int teinte, QSize taille = {L, H})
{
    QImage image(taille, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(teinte % 360, 200, 200));
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter(&tampon, "jpeg").write(image);
    return octets;
}

Original photo(int teinte, QSize taille = {L, H})
{
    // `{}` means no transformation. The origin path is built from the hue, so each hue gives a
    // different origin.
    return originaux::original_encode(jpeg(teinte, taille), {}, Origine(QStringLiteral("/p%1.jpg").arg(teinte)));
}

} // namespace

class TestOriginaux : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The cache is shared by every test in the process, so earlier entries and counts would
        // distort the figures.
        originaux::Cache::instance().vider();
        originaux::Cache::instance().remettre_compteurs();
    }

    // Puts the default budget back after the tests changed it.
    void cleanupTestCase() { originaux::Cache::instance().fixer_budget(originaux::budget_par_defaut()); }

    // Accesses in order: "2" asks original 2 through a fresh copy of its handle
    // and lets the pixels go at once; "2t" keeps them until the end.
    void cache_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<QString>("acces");
        QTest::addColumn<int>("decodages");
        QTest::addColumn<QString>("gardes");
        QTest::addColumn<int>("occupation");

        // Budget 2: 2 evicts 0 and 3 evicts 1, so 4 decodes and 2 and 3 stay.
        QTest::newRow("budget atteint: les plus anciens partent") << 2 << "0 1 2 3" << 4 << "2 3" << 2;
        // 0 is served again just before 2 comes, so 2 evicts 1, the least recently served; 3
        // decodes and 0 and 2 stay.
        QTest::newRow("le plus récemment servi reste") << 2 << "0 1 0 2 0" << 3 << "0 2" << 2;
        // Budget 1, but 0 is held: 1 and 2 are each evicted by the next access, so 0 and 3 stay
        // and occupation is 2, above the budget.
        QTest::newRow("un original tenu n'est jamais évincé") << 1 << "0t 1 2 3" << 4 << "0 3" << 2;
        QTest::newRow("plusieurs tenus dépassent le budget, rien d'autre") << 1 << "0t 1t 2 3" << 4 << "0 1 3" << 3;
        // Repeat accesses hit the cache: only 0 and 1 are ever decoded.
        QTest::newRow("un original partagé est décodé une fois") << 4 << "0 0 0t 1 0 1" << 2 << "0 1" << 2;
        // With budget 0, only what is held (1) and the last one served (2) stay; 0 is gone.
        QTest::newRow("budget nul: ce qui est tenu et le dernier servi") << 0 << "0 1t 2" << 3 << "1 2" << 2;
    }

    void cache()
    {
        QFETCH(int, budget);
        QFETCH(QString, acces);
        QFETCH(int, decodages);
        QFETCH(QString, gardes);
        QFETCH(int, occupation);
        originaux::Cache &cache = originaux::Cache::instance();
        cache.fixer_budget(budget * OCTETS_IMAGE);
        QList<Original> originaux;
        for (int i = 0; i < 4; ++i)
            originaux << photo(i * 70);
        QList<QImage> tenues;
        for (const QString &a : acces.split(QLatin1Char(' '))) {
            // Each access goes through a new copy of the handle, so sharing must come from the
            // cache and not from the copy.
            const Original copie = originaux[a.left(1).toInt()];
            const QImage pixels = copie.image();
            QCOMPARE(pixels.size(), QSize(L, H));
            if (a.endsWith(QLatin1Char('t')))
                tenues << pixels;
        }
        QCOMPARE(cache.decodages(), decodages);
        QStringList en_memoire;
        for (int i = 0; i < originaux.size(); ++i)
            if (originaux[i].decode())
                en_memoire << QString::number(i);
        QCOMPARE(en_memoire.join(QLatin1Char(' ')), gardes);
        QCOMPARE(cache.occupation(), occupation * OCTETS_IMAGE);
        // The peak may pass the larger of the budget and the held count by one picture. In the
        // fourth row, max(1, 2) + 1 gives 3 pictures.
        QVERIFY(cache.pic() <= std::max<qint64>(budget, tenues.size()) * OCTETS_IMAGE + OCTETS_IMAGE);
    }

    void fils_de_travail()
    {
        originaux::Cache &cache = originaux::Cache::instance();
        cache.fixer_budget(100 * OCTETS_IMAGE);
        QList<Original> originaux;
        for (int i = 0; i < 6; ++i)
            originaux << photo(i * 50);
        QList<Original> demandes;
        for (int tour = 0; tour < 20; ++tour)
            demandes << originaux;
        // Many threads ask for the same few originals at once: each is decoded once.
        const QList<QRgb> couleurs = QtConcurrent::blockingMapped(demandes, [](const Original &o) {
            return o.image().pixel(L / 2, H / 2);
        });
        // Exactly one decode per original, however many threads asked for it at the same time.
        QCOMPARE(cache.decodages(), 6);
        for (int i = 0; i < couleurs.size(); ++i)
            QCOMPARE(couleurs[i], couleurs[i % 6]);

        // A small budget under the same pressure: never more than it plus what is held.
        cache.vider();
        cache.remettre_compteurs();
        cache.fixer_budget(2 * OCTETS_IMAGE);
        QThreadPool pool;
        // Three worker threads hold at most three pictures at once, which gives the bound of
        // budget 2 plus 3, that is 5 pictures, checked below.
        pool.setMaxThreadCount(3);
        QtConcurrent::blockingMap(&pool, demandes, [](const Original &o) { QVERIFY(!o.image().isNull()); });
        QVERIFY(cache.pic() <= 5 * OCTETS_IMAGE);
        // Once every thread has let go, occupation settles back to the budget.
        QCOMPARE(cache.occupation(), 2 * OCTETS_IMAGE);
    }

    void source_encodee()
    {
        const QByteArray octets = jpeg(120, {400, 300});
        const Original droit = originaux::original_encode(octets, {});
        QCOMPARE(droit.size(), QSize(400, 300));
        QVERIFY(!droit.hasAlphaChannel());
        QCOMPARE(droit.octets_source(), octets.size());
        QVERIFY(!droit.decode());
        // A reduced copy comes without a whole decoding, at the size asked.
        QCOMPARE(droit.reduite(100).size(), QSize(100, 75));
        QCOMPARE(originaux::Cache::instance().decodages(), 0);
        // Asking for more than the full size returns the full size and costs one full decode.
        QCOMPARE(droit.reduite(1000).size(), QSize(400, 300));
        QCOMPARE(originaux::Cache::instance().decodages(), 1);

        // A quarter turn swaps width and height: 300×400, and a 75×100 reduced copy.
        const Original tourne = originaux::original_encode(octets, QImageIOHandler::TransformationRotate90);
        QCOMPARE(tourne.size(), QSize(300, 400));
        QCOMPARE(tourne.image().size(), QSize(300, 400));
        QCOMPARE(tourne.reduite(100).size(), QSize(75, 100));

        QVERIFY(originaux::original_encode(QByteArray("pas une image"), {}).isNull());
        QVERIFY(Original(QImage()).isNull());
    }

    // What a PDF may take as it is: a photo's very bytes (not a copy), kept with
    // every handle on them; a small photo decoded once at load is its own picture.
    void passage_des_octets()
    {
        const QByteArray octets = jpeg(200, {300, 200});
        // The last argument sets a size limit. At 100, the 300×200 photo only gets a preview.
        const Original grande = originaux::original_encode(octets, {}, std::nullopt, 100);
        QVERIFY(!grande.apercu().isNull());
        const auto passage = grande.avec_origine(Origine(QStringLiteral("/g.jpg"))).passage();
        QVERIFY(passage && passage->sorte == originaux::Passage::Sorte::Jpeg);
        // Same data pointer: the passage carries the loaded bytes themselves.
        QCOMPARE(passage->octets.constData(), octets.constData());

        // At 400 the whole 300×200 photo fits, so it is decoded at load and its preview is the
        // picture itself.
        const Original petite = originaux::original_encode(octets, {}, std::nullopt, 400);
        QCOMPARE(petite.apercu().size(), QSize(300, 200));
        QVERIFY(petite.decode());
        // The image, the preview and a large reduced copy share one pixel buffer.
        QCOMPARE(petite.image().constBits(), petite.apercu().constBits());
        QCOMPARE(petite.reduite(1000).constBits(), petite.apercu().constBits());
        // The decode done at load is not counted by the cache.
        QCOMPARE(originaux::Cache::instance().decodages(), 0);
        QVERIFY(petite.passage());

        // Pixels made otherwise pass nothing on, unless they were given the bytes they came from.
        QVERIFY(!Original(petite.image()).passage());
        QImage png_octets(10, 10, QImage::Format_RGB32);
        png_octets.fill(Qt::red);
        QByteArray png;
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        png_octets.save(&tampon, "PNG");
        // PNG bytes give no passage; only the JPEG kind is handed on here.
        QVERIFY(!originaux::original_encode(png, {}).passage());
        // Page 2 of a PDF source, passed on with the pixels rendered from it.
        const originaux::Passage page{originaux::Passage::Sorte::PagePdf, QByteArray("%PDF"), 2, {}, {}};
        const Original rendue = Original(png_octets, std::nullopt, page).avec_origine(Origine(QStringLiteral("/d.pdf")));
        QCOMPARE(rendue.passage()->page, 2);
    }

    void identite()
    {
        const Original a = photo(10);
        const Original copie = a;
        QCOMPARE(copie.cle(), a.cle());
        QVERIFY(copie == a);
        // Encoding the same picture again gives a different original, even with equal content.
        QVERIFY(photo(10) != a);
        QCOMPARE(a.origine()->chemin, QStringLiteral("/p10.jpg"));
        // Pixels kept as they are stay outside the cache and its budget.
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Fixed pixels count as already decoded, share the given buffer and add nothing to the
        // cache's occupation.
        const Original fixe(image);
        QVERIFY(fixe.hasAlphaChannel());
        QVERIFY(fixe.decode());
        QCOMPARE(fixe.image().constBits(), image.constBits());
        QCOMPARE(originaux::Cache::instance().occupation(), 0);
    }

    void budget_par_defaut()
    {
        // The variable is read in MiB, so 123 becomes 123 << 20 bytes.
        qputenv("VELINOR_BUDGET_ORIGINAUX_MO", "123");
        QCOMPARE(originaux::budget_par_defaut(), qint64(123) << 20);
        qunsetenv("VELINOR_BUDGET_ORIGINAUX_MO");
        const qint64 defaut = originaux::budget_par_defaut();
        // Without the variable, the default lies between 512 MiB and 4 GiB.
        QVERIFY(defaut >= qint64(512) << 20 && defaut <= qint64(4) << 30);
    }
};

// No GUI application is needed: these tests only use pictures and threads.
QTEST_GUILESS_MAIN(TestOriginaux)
#include "tst_originaux.moc"
