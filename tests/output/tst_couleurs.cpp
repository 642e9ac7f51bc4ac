// Photos with colour profiles through the real load, to the Atelier's copies,
// the PDF writer, the page export and a layout saved and reopened: each must
// show the colour a reference engine gives for the file.
#include "output/ecriture_pdf.h"
#include "output/fichier_velinor.h"
#include "support/chargement_reel.h"

#include <QColorSpace>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString COLORD = QStringLiteral("/usr/share/color/icc/colord/");
const QString GHOSTSCRIPT = QStringLiteral("/usr/share/color/icc/ghostscript/");
const QString SRGB = COLORD + QStringLiteral("sRGB.icc");
constexpr int TOLERANCE = 12;
const QSizeF PAGE(300, 200);

QByteArray lancer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QByteArray contenu(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QColor centre(const QImage &image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QString texte(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

int ecart(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Poppler's rendering of the page, which honours every ICC profile.
QImage rendu_poppler(const QString &pdf)
{
    lancer("pdftoppm", {"-r", "72", "-singlefile", "-png", pdf, pdf + ".poppler"});
    return QImage(pdf + ".poppler.png").convertToFormat(QImage::Format_RGB32);
}

QImage rendu_pdf(const QString &pdf)
{
    QPdfDocument document;
    if (document.load(pdf) != QPdfDocument::Error::None)
        return {};
    return document.render(0, PAGE.toSize()).convertToFormat(QImage::Format_RGB32);
}

QString ecrire_pdf(const QString &chemin, const QList<Original> &originaux)
{
    ecriture_pdf::Page page{PAGE, {}};
    for (const Original &o : originaux)
        page.elements << ecriture_pdf::Element{QRectF(QPointF(0, 0), PAGE), o, o.size(), o.origine()};
    QString erreur;
    return ecriture_pdf::ecrire(chemin, {page}, &erreur) ? chemin : erreur;
}

// The PDF's objects as text, object streams undone.
QByteArray pdf_lisible(const QString &pdf)
{
    const QString qdf = pdf + ".qdf";
    lancer("qpdf", {"--qdf", "--object-streams=disable", pdf, qdf});
    return contenu(qdf);
}

struct Fixture {
    QString nom;
    QString fichier;
    QColor attendu;   ///< the reference engine's sRGB
    QColor ignore;    ///< what the pixels read without their profile show
};

} // namespace

class TstCouleurs : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    QList<Fixture> fixtures_;

    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    // A plain colour of `taille` made by ImageMagick with `reglages` (a profile
    // given once is assigned, not converted to).
    QString faire(const QString &nom, const QString &couleur, const QStringList &reglages,
                  const QString &taille = "600x400")
    {
        const QString sortie = chemin(nom);
        lancer("convert", QStringList{"-size", taille, "xc:" + couleur} + reglages + QStringList{"-quality", "95", sortie});
        return sortie;
    }

    // ImageMagick's sRGB of the file's centre, `conversion` applied (its own profile to sRGB).
    static QColor reference(const QString &fichier, const QStringList &conversion)
    {
        const QByteArray rgb = lancer("convert", QStringList{fichier} + conversion
                                                     + QStringList{"-gravity", "center", "-crop", "1x1+0+0",
                                                                   "-depth", "8", "rgb:-"});
        return rgb.size() == 3 ? QColor(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2])) : QColor();
    }

    void ajouter(const QString &nom, const QString &fichier, const QStringList &conversion)
    {
        fixtures_ << Fixture{nom, fichier, reference(fichier, conversion), reference(fichier, {"+profile", "*"})};
    }

    const Fixture *fixture(const QString &nom) const
    {
        for (const Fixture &f : fixtures_)
            if (f.nom == nom)
                return &f;
        return nullptr;
    }

    Original charger(const QString &fichier)
    {
        const QList<Original> lot = charger_comme_l_accueil({fichier});
        return lot.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dossier_.isValid());
        const QStringList vers_srgb = {"-profile", SRGB};
        const QString adobe = COLORD + "AdobeRGB1998.icc";
        ajouter("JPEG Adobe RGB", faire("adobe.jpg", "rgb(96,159,70)", {"-profile", adobe}), vers_srgb);
        ajouter("petit JPEG Adobe RGB", faire("adobe_petit.jpg", "rgb(96,159,70)", {"-profile", adobe}, "200x150"),
                vers_srgb);
        ajouter("JPEG rouge et vert échangés",
                faire("echange.jpg", "rgb(200,40,40)", {"-profile", COLORD + "SwappedRedAndGreen.icc"}), vers_srgb);
        ajouter("JPEG ProPhoto", faire("prophoto.jpg", "rgb(150,90,60)", {"-profile", COLORD + "ProPhotoRGB.icc"}),
                vers_srgb);
        // CMYK made from an sRGB red by the standard profile, then stripped of it.
        const QStringList en_cmjn = {"-profile", SRGB, "-profile", GHOSTSCRIPT + "default_cmyk.icc", "+profile", "*"};
        const QString cmjn = faire("cmjn_sans.jpg", "rgb(199,42,46)", en_cmjn);
        ajouter("JPEG CMJN sans profil", cmjn, {"-profile", GHOSTSCRIPT + "default_cmyk.icc", "-profile", SRGB});
        ajouter("JPEG CMJN avec profil",
                faire("cmjn_avec.jpg", "rgb(199,42,46)", en_cmjn + QStringList{"-profile", GHOSTSCRIPT + "ps_cmyk.icc"}),
                vers_srgb);
        ajouter("PNG iCCP", faire("iccp.png", "rgb(150,90,60)", {"-profile", COLORD + "ProPhotoRGB.icc"}), vers_srgb);
        ajouter("TIFF Adobe RGB", faire("adobe.tif", "rgb(96,159,70)", {"-profile", adobe}), vers_srgb);
        ajouter("JPEG sans profil", faire("simple.jpg", "rgb(96,159,70)", {}), {});
        // Only a gamma: ImageMagick's -profile ignores it, Qt's own colour engine is the reference.
        const QString gama = faire("gama.png", "rgb(120,80,200)",
                                   {"-set", "gamma", "0.7", "-define", "png:exclude-chunks=sRGB,cHRM,bKGD,iCCP"});
        const QImage lu(gama);
        fixtures_ << Fixture{"PNG gAMA seul", gama, centre(lu.convertedToColorSpace(QColorSpace::SRgb)),
                             centre(lu)};
        for (const Fixture &f : fixtures_)
            QVERIFY2(f.attendu.isValid() && f.ignore.isValid(), qPrintable(f.nom));
        // The CMYK JPEGs are stored inverted, as Adobe's applications do.
        QVERIFY(contenu(cmjn).contains("Adobe"));
    }

    void couleurs_data()
    {
        QTest::addColumn<QString>("nom");
        for (const Fixture &f : fixtures_)
            QTest::newRow(qPrintable(f.nom)) << f.nom;
    }

    // (a) the Atelier's copies, (b) the PDF, (c) the exported page, (d) a layout saved, reopened and printed.
    void couleurs()
    {
        QFETCH(QString, nom);
        const Fixture &f = *fixture(nom);
        if (f.nom != "JPEG sans profil" && f.nom != "JPEG CMJN sans profil")
            QVERIFY2(ecart(f.attendu, f.ignore) > 2 * TOLERANCE, "un profil qui ne change rien ne prouve rien");
        const Original o = charger(f.fichier);
        QVERIFY(!o.isNull());
        QMap<QString, QColor> vues;
        vues["copie réduite"] = centre(o.apercu().isNull() ? o.reduite(300) : o.apercu());
        vues["image entière"] = centre(o.image());
        vues["copie d'écran"] = centre(o.reduite(QSize(150, 100)));
        const QString pdf = ecrire_pdf(chemin(nom + ".pdf"), {o});
        vues["PDF, Poppler"] = centre(rendu_poppler(pdf));
        // QtPdf (PDFium) draws CMYK through its own table, whatever profile comes
        // with it: there the page must look as img2pdf's page of the same file does.
        if (f.fichier.endsWith("cmjn_avec.jpg")) {
            lancer("img2pdf", {f.fichier, "-o", f.fichier + ".img2pdf.pdf"});
            const QColor img2pdf = centre(rendu_pdf(f.fichier + ".img2pdf.pdf"));
            QVERIFY2(ecart(centre(rendu_pdf(pdf)), img2pdf) <= 3, qPrintable(texte(img2pdf)));
        } else {
            vues["PDF, QtPdf"] = centre(rendu_pdf(pdf));
        }
        // The command line's own export, through its own load.
        const QString pages = chemin(nom + " pages");
        QProcess programme;
        programme.start(QStringLiteral(VELINOR_BIN_DIR "/velinor"), {"--exporter-pages", pages, f.fichier});
        QVERIFY(programme.waitForFinished(60000) && programme.exitCode() == 0);
        const QImage exportee(pages + "/0001.png");
        QVERIFY(!exportee.colorSpace().isValid());
        vues["page exportée"] = centre(exportee);
        QString erreur;

        const QString velinor = chemin(nom + ".velinor");
        const fichier_velinor::ElementAEcrire e{0, 0, o.reduite(300), o, o.origine(), {}};
        QVERIFY2(fichier_velinor::enregistrer(velinor, {{0, 0, PAGE.width(), PAGE.height()}}, {e}, &erreur),
                 qPrintable(erreur));
        const fichier_velinor::MiseEnPage relue = fichier_velinor::lire(velinor);
        QCOMPARE(relue.elements.size(), 1);
        // The layout keeps a photo's own bytes, so its profile with them.
        if (f.fichier.endsWith(".jpg"))
            QVERIFY(relue.elements[0].original.profil() == o.profil());
        vues["mise en page rouverte, PDF"] =
            centre(rendu_poppler(ecrire_pdf(chemin(nom + " rouverte.pdf"), {relue.elements[0].original})));

        QStringList fautes;
        for (auto it = vues.cbegin(); it != vues.cend(); ++it)
            if (!it.value().isValid() || ecart(it.value(), f.attendu) > TOLERANCE)
                fautes << it.key() + " " + texte(it.value());
        QVERIFY2(fautes.isEmpty(), qPrintable("attendu " + texte(f.attendu) + " ; " + fautes.join(", ")));
    }

    // A JPEG passed through keeps its bytes exactly, beside its profile; one
    // profile stream serves every photo in it; sRGB and plain photos stay device RGB.
    void jpeg_intact_et_profils_partages()
    {
        const QStringList noms = {"JPEG Adobe RGB", "JPEG rouge et vert échangés", "JPEG sans profil",
                                  "JPEG CMJN sans profil"};
        QList<Original> originaux;
        for (const QString &n : noms)
            originaux << charger(fixture(n)->fichier);
        // The same Adobe RGB photo loaded twice: two originals, one profile.
        originaux << charger(fixture("JPEG Adobe RGB")->fichier);
        const QString pdf = chemin("ensemble.pdf");
        ecriture_pdf::Page page{PAGE, {}};
        ecriture_pdf::Bilan bilan;
        for (const Original &o : originaux)
            page.elements << ecriture_pdf::Element{QRectF(QPointF(0, 0), PAGE), o, o.size(), o.origine()};
        QString erreur;
        QVERIFY2(ecriture_pdf::ecrire(pdf, {page}, &erreur, &bilan), qPrintable(erreur));
        QCOMPARE(bilan.jpeg_intacts, originaux.size());
        const QByteArray brut = contenu(pdf);
        for (const QString &n : noms)
            QVERIFY2(brut.contains(contenu(fixture(n)->fichier)), qPrintable(n));
        const QByteArray texte_pdf = pdf_lisible(pdf);
        // Adobe RGB, swapped, standard CMYK: three profiles, each written once.
        QCOMPARE(texte_pdf.count("/ICCBased"), 3);
        QCOMPARE(texte_pdf.count("/Alternate /DeviceCMYK"), 1);
        QCOMPARE(texte_pdf.count("/ColorSpace /DeviceRGB"), 1);
        QVERIFY(texte_pdf.contains("/Decode"));
    }
};

QTEST_MAIN(TstCouleurs)
#include "tst_couleurs.moc"
