// The output paths in figures, one measure per process so that peak memory can be
// read from outside (bench_sortie.sh runs them under /usr/bin/time):
//   bench_sortie imprimer SORTIE.pdf PHOTOS…      load, then time only the printing
//   bench_sortie enregistrer SORTIE.velinor PHOTOS…  load, then time only the save
//   bench_sortie ouvrir ENTREE.velinor             time the reading of a layout
//   bench_sortie png PHOTOS…                       PNG of each photo, one after the other,
//                                                  at the default level and at quality 85
// Each prints "clé valeur" lines.
#include "app/velinor.h"
#include "import/aiguillage.h"
#include "import/origines.h"
#include "output/exportation.h"
#include "output/fichier_velinor.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>

#include <cstdio>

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
        images << aiguillage::charger(f, contexte);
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
    // As the load pipeline leaves them: pixmaps with their provenance stamped.
    QList<QPixmap> pages;
    aiguillage::Contexte contexte;
    contexte.sans_questions = true;
    for (const QString &f : fichiers) {
        const QList<QImage> images = aiguillage::charger(f, contexte);
        for (int i = 0; i < images.size(); ++i) {
            pages << QPixmap::fromImage(images[i]);
            origines::noter(pages.last(), origines::avec_empreinte(Origine{f, i + 1, int(images.size()), false}));
        }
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
        e.origine = Origine{fichiers[i], 1, 1, true};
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
    QList<QImage> images;
    for (const auto &e : m.elements)
        images << e.original;
    chiffre("elements", double(images.size()));
    chiffre("images_octets", octets(images));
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
    std::fputs("usage : bench_sortie imprimer|enregistrer|ouvrir|png …\n", stderr);
    return 2;
}
