// Hostile and damaged files through every route that takes a file in: the
// window's loader, --exporter-pages and --exporter-pdf.

#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/prelecture.h"
#include "import/protection_office.h"
#include "import/reception.h"
#include "support/arret.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QPdfDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// A compound file of 512-byte sectors, built from its parts.
namespace compose {

constexpr quint32 FIN = 0xFFFFFFFE, LIBRE = 0xFFFFFFFF, TABLE = 0xFFFFFFFD;

void poser(QByteArray &o, qsizetype i, quint32 v)
{
    qToLittleEndian<quint32>(v, o.data() + i);
}

QByteArray entete(quint32 repertoire, quint32 minifat)
{
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    qToLittleEndian<quint16>(0x3E, h.data() + 0x18);
    qToLittleEndian<quint16>(3, h.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, h.data() + 0x1C);
    qToLittleEndian<quint16>(9, h.data() + 0x1E);
    qToLittleEndian<quint16>(6, h.data() + 0x20);
    poser(h, 0x2C, 1);          // one sector of allocation table, sector 0
    poser(h, 0x30, repertoire);
    poser(h, 0x38, 4096);
    poser(h, 0x3C, minifat);
    poser(h, 0x40, 1);
    poser(h, 0x44, FIN);
    for (int i = 0; i < 109; ++i)
        poser(h, 0x4C + 4 * i, i == 0 ? 0 : LIBRE);
    return h;
}

QByteArray entree(const QString &nom, int type, quint32 debut, quint32 taille)
{
    QByteArray e(128, '\0');
    const QByteArray n(reinterpret_cast<const char *>(nom.utf16()), nom.size() * 2);
    e.replace(0, n.size(), n);
    qToLittleEndian<quint16>(quint16(n.size() + 2), e.data() + 0x40);
    e[0x42] = char(type);
    for (int i : {0x44, 0x48, 0x4C})
        poser(e, i, LIBRE);
    poser(e, 0x74, debut);
    poser(e, 0x78, taille);
    return e;
}

QByteArray secteur(const QList<quint32> &valeurs, quint32 reste = LIBRE)
{
    QByteArray s(512, '\0');
    for (int i = 0; i < 128; ++i)
        poser(s, 4 * i, i < valeurs.size() ? valeurs[i] : reste);
    return s;
}

// 2.5 KB whose every chain points at itself, its streams starting far outside it.
QByteArray en_boucle()
{
    const QByteArray repertoire = entree("Root Entry", 5, 3, 512) + entree("Workbook", 2, 0x7FFF, 4000)
        + entree("Workbook", 2, 0x7FFF, 4000) + entree("WordDocument", 2, 0x7FFF, 4000);
    return entete(1, 2) + secteur({0, 1, 2, 3}) + repertoire + secteur({}, 0x7FFF) + QByteArray(512, '\0');
}

// A directory of `secteurs` sectors of workbooks, each small stream's chain
// going round the eight mini sectors of the root's one sector: much walking
// within the bounds, and nothing encrypted.
QByteArray long_repertoire(int secteurs)
{
    QList<quint32> table = {TABLE};
    for (int i = 1; i <= secteurs; ++i)
        table << (i < secteurs ? quint32(i + 1) : FIN);
    const quint32 racine = quint32(secteurs + 1), minifat = quint32(secteurs + 2);
    table << FIN << FIN;
    QByteArray o = entete(1, minifat) + secteur(table);
    for (int i = 0; i < secteurs; ++i)
        for (int k = 0; k < 4; ++k)
            o += i == 0 && k == 0 ? entree("Root Entry", 5, racine, 512) : entree("Workbook", 2, quint32(k), 512);
    o += QByteArray(512, '\x11');  // the root's stream: no record a workbook starts with
    o += secteur({1, 2, 3, 4, 5, 6, 7, 0});
    return o;
}

} // namespace compose

struct Charge {
    int pages = 0;
    QStringList lignes;
};

// As the home window loads: the load thread through the real readers, then the one reception.
Charge charger_comme_l_accueil(const QStringList &fichiers)
{
    Chargement chargement;
    Charge charge;
    QEventLoop boucle;
    QObject::connect(&chargement, &Chargement::termine, &boucle, [&](const Lot &lot, const QStringList &erreurs) {
        charge.pages = int(reception::recevoir(lot).size());
        charge.lignes = reception::lignes_a_montrer(erreurs);
        boucle.quit();
    });
    chargement.demarrer([](const QString &c) { return aiguillage::charger(c); }, fichiers);
    boucle.exec();
    return charge;
}

QImage photo_bruitee(QSize taille)
{
    QImage image(taille, QImage::Format_RGB32);
    QRandomGenerator hasard(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ligne[x] = qRgb((x / 4) % 256, (y / 4) % 256, int(hasard.bounded(256)));
    }
    return image;
}

QByteArray jpeg(const QImage &image, bool progressif)
{
    QBuffer tampon;
    tampon.open(QIODevice::WriteOnly);
    QImageWriter redacteur(&tampon, "jpeg");
    redacteur.setQuality(95);
    redacteur.setProgressiveScanWrite(progressif);
    redacteur.write(image);
    return tampon.data();
}

} // namespace

class TstFichiersHostiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString ecrire(const QString &nom, const QByteArray &octets)
    {
        QFile f(dossier_.filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(octets);
        return f.fileName();
    }

    struct Sortie {
        int code = -1;
        QString erreurs;
    };

    Sortie lancer(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("HOME", dossier_.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dossier_.path());
        p.start(QStringLiteral(VELINOR_BIN_DIR "/velinor"), arguments);
        if (!p.waitForFinished(120000)) {
            p.kill();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    // The file of row `nom`, made here.
    QString fabriquer(const QString &nom)
    {
        if (nom == "immense.jpg") {
            // 1.4 KB of progressive JPEG whose frame header declares 64 250 × 64 250 pixels.
            QByteArray o = jpeg(photo_bruitee(QSize(64, 64)), true);
            const qsizetype sof = o.indexOf("\xFF\xC2");
            if (sof < 0)
                return {};
            qToBigEndian<quint16>(64250, o.data() + sof + 5);
            qToBigEndian<quint16>(64250, o.data() + sof + 7);
            return ecrire(nom, o);
        }
        const QByteArray entier = jpeg(photo_bruitee(QSize(1600, 1200)), false);
        if (nom == "entiere.jpg")
            return ecrire(nom, entier);
        if (nom == "coupee.jpg")
            return entier.size() > 400000 ? ecrire(nom, entier.left(200000)) : QString();
        // The header up to the scan's, then noise.
        const qsizetype sos = entier.indexOf("\xFF\xDA");
        QByteArray bruit = entier.left(sos + 2 + 12);
        QRandomGenerator hasard(3);
        while (bruit.size() < entier.size())
            bruit += char(hasard.bounded(256));
        return ecrire(nom, bruit + "\xFF\xD9");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dossier_.isValid());
        qputenv("HOME", dossier_.path().toLocal8Bit());
    }

    void par_toutes_les_routes_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("placee");
        QTest::addColumn<QString>("message"); // empty: none
        const QString abimee = "image JPEG endommagée ou tronquée : la partie illisible est en gris";
        QTest::newRow("JPEG entier") << "entiere.jpg" << true << QString();
        QTest::newRow("JPEG de 1,4 Ko déclarant 64 250 × 64 250 px")
            << "immense.jpg" << false
            << "image JPEG trop grande (64250 × 64250 pixels) : elle dépasse ce que Velinor peut charger en mémoire";
        QTest::newRow("JPEG coupé à 200 ko") << "coupee.jpg" << true << abimee;
        QTest::newRow("en-tête JPEG puis bruit") << "bruit.jpg" << true << abimee;
    }

    // The window, both exports: the same picture placed or not, the same line naming the file.
    void par_toutes_les_routes()
    {
        QFETCH(QString, nom);
        QFETCH(bool, placee);
        QFETCH(QString, message);
        const QString fichier = fabriquer(nom);
        QVERIFY(!fichier.isEmpty());
        const QString ligne = message.isEmpty() ? QString() : nom + " \u2014 " + message;

        const Charge fenetre = charger_comme_l_accueil({fichier});
        QCOMPARE(fenetre.pages, placee ? 1 : 0);
        QCOMPARE(fenetre.lignes, ligne.isEmpty() ? QStringList() : QStringList{ligne});

        const QString dossier = dossier_.filePath("pages_" + nom);
        const Sortie pages = lancer({"--exporter-pages", dossier, fichier});
        QCOMPARE(pages.code, ligne.isEmpty() ? 0 : 1);
        QCOMPARE(pages.erreurs.trimmed(), ligne);
        QCOMPARE(QFile::exists(dossier + "/0001.png"), placee);

        const QString pdf = dossier_.filePath(nom + ".pdf");
        const Sortie export_pdf = lancer({"--exporter-pdf", pdf, fichier});
        QCOMPARE(export_pdf.code, ligne.isEmpty() ? 0 : 1);
        QCOMPARE(export_pdf.erreurs.trimmed(), ligne);
        QCOMPARE(QFile::exists(pdf), placee);
        if (placee) {
            QPdfDocument document;
            QCOMPARE(document.load(pdf), QPdfDocument::Error::None);
            QCOMPARE(document.pageCount(), 1);
        }
    }

    // What can be read is kept: the top of a photo cut short is the photo's, the rest grey.
    void photo_coupee_gardee_en_haut()
    {
        const QString fichier = fabriquer("coupee.jpg");
        const QList<Original> pages = aiguillage::charger(fichier);
        QCOMPARE(pages.size(), 1);
        const QImage lue = pages[0].image();
        const QImage entiere = QImage::fromData(jpeg(photo_bruitee(QSize(1600, 1200)), false));
        QCOMPARE(lue.size(), entiere.size());
        QVERIFY(qAbs(QColor(lue.pixel(100, 10)).red() - QColor(entiere.pixel(100, 10)).red()) < 16);
        const QColor bas = lue.pixel(1500, 1190);
        QVERIFY(qAbs(bas.red() - 128) < 8 && qAbs(bas.green() - 128) < 8 && qAbs(bas.blue() - 128) < 8);
    }

    // The photo route decodes its preview and hears damage in one pass: that preview must be
    // the one Qt's reader gives at the same size, in colour and in grey.
    void apercu_comme_qt_data()
    {
        QTest::addColumn<bool>("gris");
        QTest::addColumn<QSize>("taille");
        QTest::newRow("couleur paysage") << false << QSize(1600, 1200);
        QTest::newRow("couleur portrait") << false << QSize(900, 1500);
        QTest::newRow("gris") << true << QSize(1203, 817);
    }

    void apercu_comme_qt()
    {
        QFETCH(bool, gris);
        QFETCH(QSize, taille);
        QImage photo = photo_bruitee(taille);
        if (gris)
            photo = photo.convertToFormat(QImage::Format_Grayscale8);
        const QString fichier = ecrire(QStringLiteral("apercu_%1.jpg").arg(QTest::currentDataTag()).replace(' ', '_'),
                                       jpeg(photo, false));
        const std::optional<prelecture::Photo> lue = prelecture::lire_photo(fichier);
        QVERIFY(lue && !lue->original.isNull());
        QVERIFY(!lue->abimee);
        const QImage apercu = lue->original.apercu();
        QImageReader lecteur(fichier);
        lecteur.setScaledSize(apercu.size());
        const QImage qt = lecteur.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(apercu.size(), qt.size());
        int pire = 0;
        for (int y = 0; y < qt.height(); ++y)
            for (int x = 0; x < qt.width(); ++x) {
                const QRgb a = apercu.pixel(x, y), b = qt.pixel(x, y);
                pire = std::max({pire, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(pire <= 2, qPrintable(QString::number(pire)));
    }

    // X10 bitmaps, rows padded to whole 16-bit words, read as netpbm's xbmtopbm reads them.
    void xbm_x10_comme_xbmtopbm_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<QByteArray>("avant"); // put before pbmtoxbm's text
        QTest::newRow("5 de large") << 5 << QByteArray();
        QTest::newRow("10 de large") << 10 << QByteArray();
        QTest::newRow("25 de large") << 25 << QByteArray();
        QTest::newRow("37 de large, après un commentaire") << 37 << QByteArray("/* X10 */\n");
        QTest::newRow("40 de large, après une ligne vide") << 40 << QByteArray("\n");
    }

    void xbm_x10_comme_xbmtopbm()
    {
        QFETCH(int, largeur);
        QFETCH(QByteArray, avant);
        QImage motif(largeur, 9, QImage::Format_Mono);
        QRandomGenerator hasard{quint32(largeur)};
        for (int y = 0; y < motif.height(); ++y)
            for (int x = 0; x < motif.width(); ++x)
                motif.setPixel(x, y, hasard.bounded(2));
        const QString pbm = dossier_.filePath(QString("motif%1.pbm").arg(largeur));
        QVERIFY(motif.save(pbm, "PBM"));
        QProcess x10;
        x10.setStandardInputFile(pbm);
        x10.start("pbmtoxbm", {"-x10"});
        if (!x10.waitForStarted())
            QSKIP("pbmtoxbm (netpbm) absent");
        QVERIFY(x10.waitForFinished());
        const QByteArray texte = avant + x10.readAllStandardOutput();
        QVERIFY(texte.contains("static short"));
        const QString xbm = ecrire(QString("x10_%1.xbm").arg(largeur), texte);
        QProcess retour;
        retour.setStandardInputFile(xbm);
        retour.start("xbmtopbm");
        QVERIFY(retour.waitForFinished());
        const QImage reference = QImage::fromData(retour.readAllStandardOutput(), "PBM").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(reference.size(), motif.size());

        const QList<Original> pages = aiguillage::charger(xbm);
        QCOMPARE(pages.size(), 1);
        const QImage lue = pages[0].image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(lue.size(), reference.size());
        for (int y = 0; y < lue.height(); ++y)
            for (int x = 0; x < lue.width(); ++x)
                QVERIFY2(qGray(lue.pixel(x, y)) / 128 == qGray(reference.pixel(x, y)) / 128,
                         qPrintable(QString("%1, %2").arg(x).arg(y)));
    }

    // Compound files whose chains loop are answered, and a long walk hears the stop.
    void composes_hostiles_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::newRow("chaînes sur elles-mêmes, 2,5 Ko") << compose::en_boucle();
        QTest::newRow("répertoire de 100 secteurs") << compose::long_repertoire(100);
    }

    void composes_hostiles()
    {
        QFETCH(QByteArray, octets);
        QCOMPARE(protection_office::protege_par_mot_de_passe(ecrire("hostile.xls", octets)), false);
    }

    void compose_long_entend_l_arret()
    {
        const QString fichier = ecrire("long.xls", compose::long_repertoire(100));
        const Arret arret = arreter_pendant([fichier] { protection_office::protege_par_mot_de_passe(fichier); });
        QVERIFY(arret.fini);
        QCOMPARE(arret.message, QString("chargement interrompu"));
    }
};

QTEST_MAIN(TstFichiersHostiles)
#include "tst_fichiers_hostiles.moc"
