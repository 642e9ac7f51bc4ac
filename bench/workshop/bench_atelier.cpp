// The workshop holding twenty 24-megapixel photos in a 1920 × 1080 view:
// frame times fitted to the row and at 100, 200, 350 and 400 % (or the stages
// given as arguments: "ajuste" and zooms in percent), the longest stall of
// the interface while screen copies are built, and the process's peak memory.
// BANC_PHOTOS_JPEG=sans|adobe: the photos are JPEG files instead, loaded by the
// loader, without a colour profile or with Adobe RGB (the same coded pixels).
#include "import/aiguillage.h"
#include "workshop/copies_ecran.h"
#include "workshop/editor_view.h"
#include "workshop/graphics_items.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int PHOTOS = 20;
constexpr int IMAGES_MESUREES = 30;

QPixmap photo(int graine)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ligne[x] = qRgb((x / 24 + graine * 13) & 255, (y / 16 + graine * 29) & 255,
                            ((x ^ y) + graine) & 255);
    }
    return QPixmap::fromImage(std::move(image));
}

// The photos as JPEG files read by the loader, as a user's photos are, with
// an Adobe RGB profile segment when `adobe` (its pixels coded the same).
QList<Original> photos_jpeg(const QList<QPixmap> &photos, bool adobe, const QString &dossier)
{
    QFile f(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
    const QByteArray icc = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    QList<Original> originaux;
    for (int i = 0; i < photos.size(); ++i) {
        QByteArray jpeg;
        QBuffer tampon(&jpeg);
        tampon.open(QIODevice::WriteOnly);
        QImageWriter ecrivain(&tampon, "jpeg");
        ecrivain.setQuality(90);
        ecrivain.write(photos[i].toImage());
        if (adobe) {
            const QByteArray charge = QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc;
            const int n = int(charge.size()) + 2;
            jpeg = jpeg.left(2) + "\xff\xe2" + char(n >> 8) + char(n & 0xff) + charge + jpeg.mid(2);
        }
        const QString chemin = QStringLiteral("%1/photo_%2.jpg").arg(dossier).arg(i);
        QFile sortie(chemin);
        sortie.open(QIODevice::WriteOnly);
        sortie.write(jpeg);
        sortie.close();
        originaux << aiguillage::charger(chemin).value(0);
    }
    return originaux;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of the calling thread: what a frame costs, whatever else
// runs on the machine.
double cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Serie {
    double mediane = 0;
    double pire = 0;
    double cpu_mediane = 0;
};

Serie images(QWidget *viewport)
{
    QList<double> durees, cpu;
    for (int i = 0; i < IMAGES_MESUREES; ++i) {
        QElapsedTimer t;
        t.start();
        const double c = cpu_ms();
        viewport->repaint();
        cpu << cpu_ms() - c;
        durees << ms(t);
    }
    std::sort(durees.begin(), durees.end());
    std::sort(cpu.begin(), cpu.end());
    return {durees[durees.size() / 2], durees.last(), cpu[cpu.size() / 2]};
}

// Times every paint of the view's viewport that the event loop delivers.
class ApplicationMesuree : public QApplication
{
public:
    using QApplication::QApplication;

    QObject *cible = nullptr;
    double pire_peinture = 0;
    double pire_peinture_cpu = 0;

    bool notify(QObject *objet, QEvent *evenement) override
    {
        if (objet != cible || evenement->type() != QEvent::Paint)
            return QApplication::notify(objet, evenement);
        QElapsedTimer t;
        t.start();
        const double c = cpu_ms();
        const bool resultat = QApplication::notify(objet, evenement);
        pire_peinture_cpu = std::max(pire_peinture_cpu, cpu_ms() - c);
        pire_peinture = std::max(pire_peinture, ms(t));
        return resultat;
    }
};

// Runs the event loop from a change of view until the fine rendering has
// come and every copy it asked for has arrived and been shown; reports how
// long that took and the longest time the loop was held.
void construire_les_copies(const char *etape, EditorView *vue, ApplicationMesuree &app)
{
    app.cible = vue->viewport();
    app.pire_peinture = app.pire_peinture_cpu = 0;
    QElapsedTimer total, depuis;
    total.start();
    depuis.start();
    double pire = 0, pire_cpu = 0, cpu_depuis = cpu_ms();
    QTimer battement;
    battement.setInterval(1);
    QObject::connect(&battement, &QTimer::timeout, [&] {
        const double c = cpu_ms();
        pire = std::max(pire, ms(depuis));
        pire_cpu = std::max(pire_cpu, c - cpu_depuis);
        depuis.restart();
        cpu_depuis = c;
    });
    battement.start();
    QEventLoop boucle;
    QTimer verification;
    verification.setInterval(5);
    int calme = 0;
    QObject::connect(&verification, &QTimer::timeout, [&] {
        // Done once nothing is pending for a few checks in a row.
        const bool fini = !RenduRapide::actif && CopiesEcran::instance().en_cours() == 0;
        calme = fini ? calme + 1 : 0;
        if (calme >= 4)
            boucle.quit();
    });
    verification.start();
    vue->viewport()->update();
    boucle.exec();
    app.cible = nullptr;
    std::printf("%-28s rendu fin et copies en %.0f ms, %d copies tenues ;\n"
                "%-28s plus longue peinture %.1f ms (%.1f ms de calcul), "
                "boucle d'événements retenue au plus %.1f ms (%.1f ms de calcul)\n",
                etape, ms(total), CopiesEcran::instance().taille(), "", app.pire_peinture,
                app.pire_peinture_cpu, pire, pire_cpu);
}

void mesurer(const char *etape, EditorView *vue)
{
    const Serie fine = images(vue->viewport());
    RenduRapide::actif = true;
    const Serie geste = images(vue->viewport());
    RenduRapide::actif = false;
    std::printf("%-28s image fine %.2f ms (pire %.2f, calcul %.2f) ; pendant un geste %.2f ms "
                "(pire %.2f, calcul %.2f)\n",
                etape, fine.mediane, fine.pire, fine.cpu_mediane, geste.mediane, geste.pire,
                geste.cpu_mediane);
}

// The stages to run: "ajuste" (the row fitted in the view) and zooms in
// percent, all of them by default.
QStringList etapes(const QStringList &arguments)
{
    QStringList liste = arguments.mid(1);
    if (liste.isEmpty())
        liste = {"ajuste", "100", "200", "350", "400"};
    return liste;
}

} // namespace

int main(int argc, char **argv)
{
    ApplicationMesuree app(argc, argv);
    QElapsedTimer t;
    t.start();
    QList<QPixmap> photos;
    for (int i = 0; i < PHOTOS; ++i)
        photos << photo(i);
    std::printf("%d photos 6000 × 4000 faites en %.0f ms\n", PHOTOS, ms(t));

    const QString jpeg = qEnvironmentVariable("BANC_PHOTOS_JPEG");
    QTemporaryDir dossier;
    QList<Original> originaux;
    if (!jpeg.isEmpty()) {
        t.restart();
        originaux = photos_jpeg(photos, jpeg == QLatin1String("adobe"), dossier.path());
        std::printf("Photos en JPEG (%s), chargées en %.0f ms : profil %s\n", qPrintable(jpeg), ms(t),
                    qPrintable(originaux.value(0).profil().description()));
        photos.clear();
    }
    t.restart();
    PrintEditorDialog atelier(jpeg.isEmpty() ? PrintEditorDialog::originaux_de(photos) : originaux);
    std::printf("Atelier construit en %.0f ms (vignettes de 256)\n", ms(t));
    atelier.show();
    QApplication::processEvents();
    EditorView *vue = atelier.view;
    atelier.resize(atelier.size() + (QSize(1920, 1080) - vue->viewport()->size()));
    // The window settles at its new size (layouts, a whole repaint) before
    // anything is measured: that repaint is the window's, not the zoom's.
    QElapsedTimer repos;
    repos.start();
    while (repos.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("Vue %d × %d\n", vue->viewport()->width(), vue->viewport()->height());

    for (const QString &etape : etapes(app.arguments())) {
        QByteArray nom;
        if (etape == QLatin1String("ajuste")) {
            atelier._fit_view();
            nom = "Ajusté à la rangée";
        } else {
            const int zoom = etape.toInt();
            atelier._apply_zoom(zoom);
            // Close up, where the cascade of images overlaps the most.
            vue->centerOn(300, 300);
            nom = QStringLiteral("À %1 %").arg(zoom).toUtf8();
        }
        construire_les_copies(nom.constData(), vue, app);
        mesurer(nom.constData(), vue);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Mémoire maximale du processus : %.0f Mo\n", usage.ru_maxrss / 1024.0);
    return 0;
}
