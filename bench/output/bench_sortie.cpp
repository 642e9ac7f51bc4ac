// The output paths in figures, one measure per process so that peak memory can be
// read from outside (bench_sortie.sh runs them under /usr/bin/time):
//   bench_sortie imprimer SORTIE.pdf PHOTOS…      load as the workshop holds them, then time only the printing
//   bench_sortie enregistrer SORTIE.velinor PHOTOS…  load, then time only the save
//   bench_sortie ouvrir ENTREE.velinor             time the reading of a layout
//   bench_sortie png PHOTOS…                       PNG of each photo, one after the other,
//                                                  at the default level and at quality 85
//   bench_sortie etapes PHOTOS…                    one thread, each stage of our PNG and Base64
//   bench_sortie tailles PHOTOS…                   PNG bytes of every photo: Qt at quality 85
//                                                  (the files of earlier versions) and ours
//   bench_sortie memoire OCTETS                    time to fill that much fresh memory
// Each prints "clé valeur" lines.
#include "app/velinor.h"
#include "import/aiguillage.h"
#include "import/origines.h"
#include "output/exportation.h"
#include "output/base64_rapide.h"
#include "originaux/deflate_rapide.h"
#include "output/fichier_velinor.h"
#include "originaux/png_rapide.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QtConcurrent>

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void chiffre(const char *cle, double valeur)
{
    std::printf("%s %.1f\n", cle, valeur);
    std::fflush(stdout);
}

QList<QImage> charger(const QStringList &fichiers)
{
    QList<QImage> images;
    aiguillage::Contexte contexte;
    contexte.sans_questions = true;
    for (const QString &f : fichiers)
        for (const Original &page : aiguillage::charger(f, contexte))
            images << page.image();
    return images;
}

double octets(const QList<QImage> &images)
{
    double n = 0;
    for (const QImage &i : images)
        n += double(i.sizeInBytes());
    return n;
}

int imprimer(const QString &sortie, const QStringList &fichiers)
{
    QElapsedTimer t;
    t.start();
    // As the load pipeline leaves them for the workshop: originals with their
    // provenance, a photo's bytes kept as read, nothing decoded beyond its reduced copy.
    QList<Original> pages;
    aiguillage::Contexte contexte;
    contexte.sans_questions = true;
    for (const QString &f : fichiers) {
        const Resultat images = aiguillage::charger(f, contexte);
        for (int i = 0; i < images.size(); ++i)
            pages << images[i].avec_origine(Origine{f, i + 1, int(images.size()), origines::est_image(f)});
    }
    chiffre("chargement_ms", ms(t));
    exportation::Demande d;
    d.mode = exportation::Mode::Pdf;
    d.sortie = sortie;
    QString erreur;
    t.restart();
    if (!exportation::imprimer_pdf(d, pages, &erreur)) {
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return 1;
    }
    chiffre("impression_ms", ms(t));
    chiffre("pdf_octets", double(QFileInfo(sortie).size()));
    return 0;
}

int enregistrer(const QString &sortie, const QStringList &fichiers)
{
    const QList<QImage> images = charger(fichiers);
    chiffre("images_octets", octets(images));
    // As the workshop saves them: each photo with its display thumbnail fitted to an A4 sheet.
    QList<fichier_velinor::Feuille> feuilles;
    QList<fichier_velinor::ElementAEcrire> elements;
    for (int i = 0; i < images.size(); ++i) {
        const double x = i * (595.0 + 56.0);
        feuilles.append({x, 0, 595, 842});
        fichier_velinor::ElementAEcrire e;
        e.x = x;
        e.original = images[i];
        e.vignette = images[i].scaled(595, 842, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        e.origine = Origine{fichiers.value(i, fichiers.last()), 1, 1, true}; // a document gives several pages
        elements << e;
    }
    QString erreur;
    QElapsedTimer t;
    t.start();
    if (!fichier_velinor::enregistrer(sortie, feuilles, elements, &erreur)) {
        std::fprintf(stderr, "%s\n", qPrintable(erreur));
        return 1;
    }
    chiffre("enregistrement_ms", ms(t));
    chiffre("velinor_octets", double(QFileInfo(sortie).size()));
    return 0;
}

int ouvrir(const QString &entree)
{
    QElapsedTimer t;
    t.start();
    const fichier_velinor::MiseEnPage m = fichier_velinor::lire(entree);
    chiffre("ouverture_ms", ms(t));
    // The originals keep their PNG: what their pixels would take, decoded.
    double pixels = 0;
    for (const auto &e : m.elements)
        pixels += 4.0 * e.original.width() * e.original.height();
    chiffre("elements", double(m.elements.size()));
    chiffre("images_octets", pixels);
    return 0;
}

int png(const QStringList &fichiers)
{
    for (const QString &f : fichiers) {
        const QImage image = charger({f}).value(0);
        for (const int qualite : {-1, 85}) {
            QByteArray donnees;
            QBuffer tampon(&donnees);
            tampon.open(QIODevice::WriteOnly);
            QElapsedTimer t;
            t.start();
            image.save(&tampon, "PNG", qualite);
            const double duree = ms(t);
            t.restart();
            const QImage relue = QImage::fromData(donnees, "PNG");
            const double lecture = ms(t);
            std::printf("png %s %dx%d qualite %d : écrit en %.1f ms, %lld octets, relu en %.1f ms (%s)\n",
                        qPrintable(QFileInfo(f).fileName()), image.width(), image.height(), qualite, duree,
                        (long long)donnees.size(), lecture, relue.size() == image.size() ? "ok" : "ÉCHEC");
            std::fflush(stdout);
        }
    }
    return 0;
}

// The filtered rows of one of our PNGs (a single IDAT), inflated back.
QByteArray rangees_filtrees(const QByteArray &png, const QSize &taille, int octets_par_pixel)
{
    const qsizetype idat = png.indexOf("IDAT");
    const auto n = qsizetype(qFromBigEndian<quint32>(png.constData() + idat - 4));
    QByteArray rangees(qsizetype(taille.height()) * (qsizetype(taille.width()) * octets_par_pixel + 1),
                       Qt::Uninitialized);
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    libdeflate_zlib_decompress(d, png.constData() + idat + 4, size_t(n), rangees.data(), size_t(rangees.size()),
                               nullptr);
    libdeflate_free_decompressor(d);
    return rangees;
}

int etapes(const QStringList &fichiers)
{
    double deflate = 0, ecrire = 0, b64 = 0, inflate = 0, lire = 0, d64 = 0;
    for (const QString &f : fichiers) {
        const QImage image = charger({f}).value(0);
        QElapsedTimer t;
        t.start();
        const QByteArray png = png_rapide::ecrire(image);
        ecrire += ms(t);
        const QByteArray rangees = rangees_filtrees(png, image.size(), image.hasAlphaChannel() ? 4 : 3);
        std::unique_ptr<uchar[]> z(new uchar[deflate_rapide::borne(size_t(rangees.size()))]);
        std::memset(z.get(), 0, deflate_rapide::borne(size_t(rangees.size()))); // its pages are not what we measure
        t.restart();
        deflate_rapide::zlib(reinterpret_cast<const uchar *>(rangees.constData()), size_t(rangees.size()), z.get());
        deflate += ms(t);
        t.restart();
        const QByteArray texte = base64_rapide::encoder(png);
        b64 += ms(t);
        t.restart();
        base64_rapide::Decodeur decodeur;
        decodeur.ajouter(texte.constData(), texte.size());
        const QByteArray relu = decodeur.fin();
        d64 += ms(t);
        t.restart();
        const std::optional<QImage> image_relue = png_rapide::lire(relu);
        lire += ms(t);
        QByteArray cible(rangees.size(), Qt::Uninitialized);
        std::memset(cible.data(), 0, size_t(cible.size()));
        const qsizetype idat = png.indexOf("IDAT");
        const auto n = size_t(qFromBigEndian<quint32>(png.constData() + idat - 4));
        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        t.restart();
        libdeflate_zlib_decompress(d, png.constData() + idat + 4, n, cible.data(), size_t(cible.size()), nullptr);
        inflate += ms(t);
        libdeflate_free_decompressor(d);
        if (!image_relue || *image_relue != image.convertToFormat(image_relue->format())) {
            std::fprintf(stderr, "%s : relu différent\n", qPrintable(f));
            return 1;
        }
    }
    chiffre("png_ecriture_ms", ecrire);
    chiffre("deflate_ms", deflate);
    chiffre("base64_encodage_ms", b64);
    chiffre("base64_decodage_ms", d64);
    chiffre("png_lecture_ms", lire);
    chiffre("inflate_ms", inflate);
    return 0;
}

int tailles(const QStringList &fichiers)
{
    struct Tailles {
        qint64 qt = 0, nous = 0;
    };
    const QList<Tailles> t = QtConcurrent::blockingMapped(fichiers, [](const QString &f) {
        const QImage image = charger({f}).value(0);
        QByteArray png;
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        image.save(&tampon, "PNG", 85);
        return Tailles{png.size(), png_rapide::ecrire(image).size()};
    });
    qint64 qt = 0, nous = 0;
    for (const Tailles &x : t) {
        qt += x.qt;
        nous += x.nous;
    }
    chiffre("png_qt85_octets", double(qt));
    chiffre("png_velinor_octets", double(nous));
    return 0;
}

int memoire(qint64 octets)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<char[]> m(new char[size_t(octets)]);
    std::memset(m.get(), 1, size_t(octets));
    chiffre("memoire_neuve_ms", ms(t));
    return m[size_t(octets) - 1] == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    velinor::regler_lecture_images();
    QApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    const QString mode = a.value(0);
    if (mode == QLatin1String("imprimer") && a.size() >= 3)
        return imprimer(a[1], a.mid(2));
    if (mode == QLatin1String("enregistrer") && a.size() >= 3)
        return enregistrer(a[1], a.mid(2));
    if (mode == QLatin1String("ouvrir") && a.size() == 2)
        return ouvrir(a[1]);
    if (mode == QLatin1String("png") && a.size() >= 2)
        return png(a.mid(1));
    if (mode == QLatin1String("etapes") && a.size() >= 2)
        return etapes(a.mid(1));
    if (mode == QLatin1String("tailles") && a.size() >= 2)
        return tailles(a.mid(1));
    if (mode == QLatin1String("memoire") && a.size() == 2)
        return memoire(a[1].toLongLong());
    std::fputs("usage : bench_sortie imprimer|enregistrer|ouvrir|png|etapes|tailles|memoire …\n", stderr);
    return 2;
}
