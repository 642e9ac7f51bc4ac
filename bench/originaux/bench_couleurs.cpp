// Colour profiles, in figures:
//  1. each fixture (plain colours carrying a profile, made by ImageMagick) through
//     the real load to Velinor's PDF (rendered by QtPdf) and to the command line's
//     exported page, against ImageMagick's conversion to sRGB: the largest channel
//     difference; img2pdf's PDF of the same file rendered the same way beside it;
//  2. loading N 12-megapixel photos carrying an Adobe RGB profile against the very
//     same photos without it (same pixels, same coded data, one APP2 segment more),
//     through the load pipeline the home window uses, in alternating rounds: the ratio.
// Usage: bench_couleurs <velinor-program> [photos, 200 by default] [rounds, 3]
#include "support/chargement_reel.h"
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/reception.h"
#include "output/ecriture_pdf.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageWriter>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Fixed system directories of ICC profiles; every profile the fixtures attach or convert through
// is taken from one of them.
const QString COLORD = QStringLiteral("/usr/share/color/icc/colord/");
const QString GHOSTSCRIPT = QStringLiteral("/usr/share/color/icc/ghostscript/");
const QString SRGB = COLORD + QStringLiteral("sRGB.icc");
// The test page in points, 300 × 200, has the 3:2 shape of the 600 × 400 fixtures. QtPdf renders
// it to as many pixels, and pdftoppm at 72 dpi gives the same size.
const QSizeF PAGE(300, 200);

// Runs a program and waits up to two minutes. A start failure, a timeout or a non-zero exit each
// return an empty array, which callers read as no result.
QByteArray lancer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Returns the whole file, or an empty array if it cannot be opened.
QByteArray contenu(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the centre pixel; an empty image gives an invalid colour, which ecart turns into 999.
QColor centre(const QImage &image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Returns the largest of the three channel differences: (96, 159, 70) against (98, 157, 71) gives
// 2. The value 999 marks a missing side, beyond any real difference, which cannot pass 255.
int ecart(const QColor &a, const QColor &b)
{
    if (!a.isValid() || !b.isValid())
        return 999;
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Renders the first page at PAGE's size, converting to RGB32 so the pixels are opaque for
// comparison. A document that fails to load gives an empty image.
QImage rendu_pdf(const QString &pdf)
{
    QPdfDocument document;
    if (document.load(pdf) != QPdfDocument::Error::None)
        return {};
    return document.render(0, PAGE.toSize()).convertToFormat(QImage::Format_RGB32);
}

// pdftoppm writes the single page to the prefix plus .png; if it fails, no file exists and the
// image is empty.
QImage rendu_poppler(const QString &pdf)
{
    lancer("pdftoppm", {"-r", "72", "-singlefile", "-png", pdf, pdf + ".poppler"});
    return QImage(pdf + ".poppler.png");
}

// ImageMagick applies the conversion, keeps the one centre pixel and writes it raw as 8-bit RGB,
// so a good answer is exactly three bytes; anything else gives an invalid colour.
QColor reference(const QString &fichier, const QStringList &conversion)
{
    const QByteArray rgb = lancer("convert", QStringList{fichier} + conversion
                                                 + QStringList{"-gravity", "center", "-crop", "1x1+0+0", "-depth",
                                                               "8", "rgb:-"});
    // QByteArray holds char, which may be signed, so each byte goes through quint8; otherwise 200
    // would read as −56.
    return rgb.size() == 3 ? QColor(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2])) : QColor();
}

// For each fixture: make the file, get ImageMagick's expected sRGB centre and load the file as the
// home window does. Then write a one-page PDF with the original filling the page, export the page
// through the program, and compare each output's centre with the expected colour.
void couleurs(const QString &velinor, const QDir &dossier)
{
    struct Fixture {
        const char *nom;
        QString fichier;
        QString couleur;
        QStringList reglages;
        QStringList conversion;
    };
    const QStringList vers_srgb = {"-profile", SRGB};
    // Assigns sRGB, converts to the default CMYK profile, then strips every profile with +profile
    // "*", so the file carries none; the reference for the profile-less fixture therefore reads it
    // as default_cmyk.icc.
    const QStringList en_cmjn = {"-profile", SRGB, "-profile", GHOSTSCRIPT + "default_cmyk.icc", "+profile", "*"};
    const QList<Fixture> fixtures = {
        {"JPEG Adobe RGB", "adobe.jpg", "rgb(96,159,70)", {"-profile", COLORD + "AdobeRGB1998.icc"}, vers_srgb},
        {"JPEG rouge/vert échangés", "echange.jpg", "rgb(200,40,40)",
         {"-profile", COLORD + "SwappedRedAndGreen.icc"}, vers_srgb},
        {"JPEG ProPhoto", "prophoto.jpg", "rgb(150,90,60)", {"-profile", COLORD + "ProPhotoRGB.icc"}, vers_srgb},
        {"JPEG CMJN sans profil", "cmjn_sans.jpg", "rgb(199,42,46)", en_cmjn,
         {"-profile", GHOSTSCRIPT + "default_cmyk.icc", "-profile", SRGB}},
        {"JPEG CMJN avec profil", "cmjn_avec.jpg", "rgb(199,42,46)",
         en_cmjn + QStringList{"-profile", GHOSTSCRIPT + "ps_cmyk.icc"}, vers_srgb},
        {"PNG iCCP ProPhoto", "iccp.png", "rgb(150,90,60)", {"-profile", COLORD + "ProPhotoRGB.icc"}, vers_srgb},
        {"TIFF Adobe RGB", "adobe.tif", "rgb(96,159,70)", {"-profile", COLORD + "AdobeRGB1998.icc"}, vers_srgb},
        {"JPEG sans profil", "simple.jpg", "rgb(96,159,70)", {}, {}},
    };
    std::printf("Écart maximal par canal au centre, contre ImageMagick (-profile … sRGB.icc) :\n");
    std::printf("  PDF rendus par QtPdf (PDFium, qui ignore les profils CMJN) et par Poppler\n");
    std::printf("  %-26s %-15s %6s %7s %6s %9s %9s\n", "fixture", "attendu", "PDF", "Poppler", "PNG", "img2pdf",
                "Poppler");
    for (const Fixture &f : fixtures) {
        const QString fichier = dossier.filePath(f.fichier);
        // A 600 × 400 canvas of the plain colour. The settings come between the canvas and the
        // output file, so they act on the pixels before encoding at quality 95.
        lancer("convert", QStringList{"-size", "600x400", "xc:" + f.couleur} + f.reglages
                              + QStringList{"-quality", "95", fichier});
        const QColor attendu = reference(fichier, f.conversion);
        // value(0) yields a default-constructed Original when the load returned none, instead of
        // indexing an empty list.
        const Original o = charger_comme_l_accueil({fichier}).value(0);
        const QString pdf = fichier + ".pdf";
        QString erreur;
        // Writes one page of PAGE size holding one element that covers it whole. The error text is
        // not read, so a failed write shows up as a failed render.
        ecriture_pdf::ecrire(pdf, {{PAGE, {{QRectF(QPointF(0, 0), PAGE), o, o.size(), o.origine()}}}}, &erreur);
        const QString pages = fichier + ".pages";
        // The program's exported pages land in a directory, and the first one is read back as
        // 0001.png.
        lancer(velinor, {"--exporter-pages", pages, fichier});
        QString img2pdf = QStringLiteral("—"), img2pdf_poppler = img2pdf;
        // img2pdf is run on the JPEGs only; PNG and TIFF rows keep a dash in both of its columns.
        if (!f.fichier.endsWith(".png") && !f.fichier.endsWith(".tif")) {
            lancer("img2pdf", {fichier, "-o", fichier + ".img2pdf.pdf"});
            img2pdf = QString::number(ecart(centre(rendu_pdf(fichier + ".img2pdf.pdf")), attendu));
            img2pdf_poppler = QString::number(ecart(centre(rendu_poppler(fichier + ".img2pdf.pdf")), attendu));
        }
        // Columns: the expected colour, then the differences for the PDF in QtPdf and in Poppler,
        // for the exported PNG, and for img2pdf's PDF in both renderers.
        std::printf("  %-26s (%3d,%3d,%3d)   %6d %7d %6d %9s %9s\n", f.nom, attendu.red(), attendu.green(),
                    attendu.blue(), ecart(centre(rendu_pdf(pdf)), attendu), ecart(centre(rendu_poppler(pdf)), attendu),
                    ecart(centre(QImage(pages + "/0001.png")), attendu), qPrintable(img2pdf),
                    qPrintable(img2pdf_poppler));
    }
}

// A 12-megapixel photograph-like picture, different for each seed: smooth
// gradients under a sensor's grain, so that its JPEG weighs what a camera's does.
QByteArray photo(int graine)
{
    // Each pixel draws grain in [−12, 12] from xorshift steps (13, 17, 5) seeded by graine; graine
    // 5 shifts red by 65 % 60 = 5. Every channel is clamped to 0..255, and the picture is then
    // encoded in memory as a quality-90 JPEG.
    QImage image(4000, 3000, QImage::Format_RGB32);
    quint32 alea = 2463534242u + quint32(graine);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            alea ^= alea << 13, alea ^= alea >> 17, alea ^= alea << 5;
            const int grain = int(alea % 25) - 12;
            ligne[x] = qRgb(std::clamp(x / 16 + y / 24 + graine * 13 % 60 + grain, 0, 255),
                            std::clamp((x + y) / 28 + grain, 0, 255),
                            std::clamp(200 - y / 16 + grain + graine, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer tampon(&jpeg);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter ecrivain(&tampon, "jpeg");
    ecrivain.setQuality(90);
    ecrivain.write(image);
    return jpeg;
}

// Inserts one APP2 segment right after the two-byte start-of-image marker: the ICC_PROFILE tag
// with its null, chunk 1 of 1, then the profile. The big-endian length counts its own two bytes
// plus the payload, so a 560-byte profile makes 574 + 2 = 576, written as 0x02 0x40.
QByteArray avec_profil(const QByteArray &jpeg, const QByteArray &icc)
{
    const QByteArray charge = QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc;
    const int longueur = int(charge.size()) + 2;
    return jpeg.left(2) + "\xff\xe2" + char(longueur >> 8) + char(longueur & 0xff) + charge + jpeg.mid(2);
}

// Takes the element at size / 2 of a sorted copy; an empty series gives 0.
double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ten contents are encoded once each and written to every tenth file, so with 200 photos each
// content appears 20 times. The copy with a profile is made from the very same bytes.
void chargement(const QDir &dossier, int n, int tours)
{
    constexpr int DISTINCTES = 10;
    const QByteArray icc = contenu(COLORD + "AdobeRGB1998.icc");
    QStringList sans, avec;
    dossier.mkpath("sans");
    dossier.mkpath("avec");
    for (int k = 0; k < DISTINCTES; ++k) {
        const QByteArray jpeg = photo(k);
        for (int i = k; i < n; i += DISTINCTES) {
            const QString nom = QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            // Both files close when a and b go out of scope at the end of the iteration, before
            // anything reads them.
            QFile a(dossier.filePath("sans/" + nom)), b(dossier.filePath("avec/" + nom));
            a.open(QIODevice::WriteOnly);
            a.write(jpeg);
            b.open(QIODevice::WriteOnly);
            b.write(avec_profil(jpeg, icc));
        }
    }
    for (int i = 0; i < n; ++i) {
        const QString nom = QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        sans << dossier.filePath("sans/" + nom);
        avec << dossier.filePath("avec/" + nom);
    }
    std::vector<double> t_sans, t_avec;
    // Within each round the set without a profile is loaded first and then the one with it, so
    // slow drift of the machine touches both series.
    for (int tour = 0; tour < tours; ++tour)
        for (int cas = 0; cas < 2; ++cas) {
            QElapsedTimer t;
            t.start();
            const QList<Original> lot = charger_comme_l_accueil(cas ? avec : sans);
            (cas ? t_avec : t_sans).push_back(double(t.nsecsElapsed()) / 1e6);
            // A short batch is reported but still timed.
            if (lot.size() != n)
                std::printf("  %lld photos chargées sur %d !\n", qlonglong(lot.size()), n);
        }
    std::printf("Chargement de %d photos de 12 Mpx (%d contenus distincts), médiane de %d tours :\n", n,
                DISTINCTES, tours);
    // The ratio is of the two medians; a value above 1 means the profile costs load time.
    std::printf("  sans profil %.0f ms, avec Adobe RGB %.0f ms : rapport %.3f\n", mediane(t_sans), mediane(t_avec),
                mediane(t_avec) / mediane(t_sans));
}

} // namespace

int main(int argc, char **argv)
{
    // Arguments are the program to export with, then an optional photo count and round count;
    // value() supplies 200 and 3 when they are absent.
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage : bench_couleurs <velinor> [photos] [tours]\n");
        return 2;
    }
    QTemporaryDir dossier;
    // Both parts work in one temporary directory, which is removed with everything in it when main
    // returns.
    couleurs(arguments[1], QDir(dossier.path()));
    chargement(QDir(dossier.path()), arguments.value(2, "200").toInt(), arguments.value(3, "3").toInt());
    return 0;
}
