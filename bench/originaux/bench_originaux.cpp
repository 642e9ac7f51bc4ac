// Starts the program as a user does with files on its command line and waits
// for the Atelier to show with every element; prints, on one line each:
//   "atelier ELEMENTS SECONDES PIC_KO"  elapsed since the process started and
//       peak resident memory once the Atelier has painted its first frame;
// and with BANC_ZOOM set, for the fitted view and each zoom of BANC_ZOOMS
// (default "100 200 400"), centred on the topmost element:
//   "zoom NIVEAU DETAIL_MS FINE_MED FINE_PIRE GESTE_MED GESTE_PIRE BLOC_MS NETTETE".
// DETAIL_MS is how long after the zoom the element showed the picture it
// settles at; NETTETE, that picture's mean difference between neighbouring
// pixels (a photo drawn from its original is sharper than one blown up from a
// screen copy); the frames are repaints of the view, a gesture being a run of
// zoom changes each followed by its frame; BLOC_MS is the longest the event
// loop was held while the view settled.
// Then "pic_final PIC_KO" and, once the zooms have rested,
//   "memoire_finale RESIDENT_KO COPIES_KO ORIGINAUX_KO" (screen copies, decoded originals).
// BANC_ELEMENTS: the number of elements to wait for; BANC_DELAI: seconds
// before giving up (exit code 2); BANC_TRACE: each new picture of the element on stderr;
// BANC_TRACE_BLOCS: each hold of the event loop over 30 ms on stderr;
// BANC_PROFIL_GESTE=ZOOM: only zoom gestures at ZOOM percent (0: fitted), for 15 s,
// under a profiler.
#include "app/velinor.h"
#include "originaux/cache_originaux.h"
#include "workshop/copies_ecran.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Seconds since the process was started by the kernel (10 ms resolution).
double depuis_le_lancement()
{
    std::ifstream stat("/proc/self/stat");
    std::string contenu((std::istreambuf_iterator<char>(stat)), {});
    const auto fin_nom = contenu.rfind(')');
    std::string reste = contenu.substr(fin_nom + 2);
    // Field 22 (starttime) is the 20th after the name.
    std::size_t pos = 0;
    for (int champ = 3; champ < 22; ++champ)
        pos = reste.find(' ', pos) + 1;
    const double debut = std::stod(reste.substr(pos)) / double(sysconf(_SC_CLK_TCK));
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9 - debut;
}

long pic_ko()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

long resident_ko()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void finir(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

// Mean absolute difference between neighbouring pixels.
double nettete(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    if (image.width() < 2 || image.height() < 2)
        return 0;
    double somme = 0;
    for (int y = 0; y + 1 < image.height(); ++y) {
        const uchar *ligne = image.constScanLine(y);
        const uchar *suivante = image.constScanLine(y + 1);
        for (int x = 0; x + 1 < image.width(); ++x)
            somme += std::abs(ligne[x] - ligne[x + 1]) + std::abs(ligne[x] - suivante[x]);
    }
    return somme / (double(image.width() - 1) * (image.height() - 1));
}

struct Serie {
    double mediane = 0;
    double pire = 0;
};

Serie serie(QList<double> durees)
{
    std::sort(durees.begin(), durees.end());
    return {durees[durees.size() / 2], durees.last()};
}

[[gnu::noinline]] Serie images_fines(QWidget *viewport)
{
    QList<double> durees;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        viewport->repaint();
        durees << ms(t);
    }
    return serie(durees);
}

// Zoom gestures ending at `pourcent`: each step changes the zoom and paints,
// with no event delivered in between, as a wheel or pinch does. Three of them,
// so that one slow moment of the machine does not make the median.
[[gnu::noinline]] Serie images_geste(PrintEditorDialog *atelier, QGraphicsView *vue, int pourcent,
                                     QPointF centre, int gestes = 3)
{
    QList<double> durees;
    for (int geste = 0; geste < gestes; ++geste)
        for (int i = 15; i >= 1; --i) {
            QElapsedTimer t;
            t.start();
            atelier->_apply_zoom(int(std::lround(pourcent * (1.0 - 0.01 * i))));
            vue->centerOn(centre);
            vue->viewport()->repaint();
            durees << ms(t);
        }
    atelier->_apply_zoom(pourcent);
    vue->centerOn(centre);
    return serie(durees);
}

struct Arrivee {
    double detail_ms = 0;
    double bloc_ms = 0;
    double nettete = 0;
};

// Runs the event loop after a zoom until the element's picture on screen has
// not changed for a second (at least 1.5 s, at most 20 s); the detail is there
// from the first sample of that final picture. Sampling and its paint are the
// bench's own work and are left out of the longest hold.
// BANC_TRACE_BLOCS: each hold of the event loop longer than 30 ms on stderr,
// with the events delivered meanwhile (class/type@ms).
class TraceBlocs : public QObject
{
public:
    TraceBlocs() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (vus_.size() < 60)
            vus_ << QStringLiteral("%1/%2@%3")
                        .arg(QLatin1String(objet->metaObject()->className()))
                        .arg(int(evenement->type()))
                        .arg(depuis_.elapsed());
        return false;
    }
    void battement(double bloc)
    {
        if (bloc > 30)
            std::fprintf(stderr, "bloc %.0f ms : %s\n", bloc, qPrintable(vus_.join(QLatin1Char(' '))));
        vus_.clear();
        depuis_.start();
    }

private:
    QElapsedTimer depuis_;
    QStringList vus_;
};

Arrivee attendre_le_detail(QGraphicsView *vue, const QRect &zone)
{
    static TraceBlocs *trace =
        qEnvironmentVariableIsSet("BANC_TRACE_BLOCS") ? new TraceBlocs : nullptr;
    if (trace)
        trace->battement(0);
    QElapsedTimer total, depuis;
    total.start();
    depuis.start();
    double bloc = 0, dernier_echantillon = -1e9, stable_depuis = 0, nette = 0;
    QByteArray derniere;
    QEventLoop boucle;
    QTimer battement;
    battement.setInterval(1);
    QObject::connect(&battement, &QTimer::timeout, [&] {
        bloc = std::max(bloc, ms(depuis));
        if (trace)
            trace->battement(ms(depuis));
        const double maintenant = ms(total);
        if (maintenant - dernier_echantillon >= 40) {
            dernier_echantillon = maintenant;
            const QImage image = vue->viewport()->grab(zone).toImage();
            const QByteArray empreinte = QCryptographicHash::hash(
                QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Md5);
            if (empreinte != derniere) {
                derniere = empreinte;
                stable_depuis = maintenant;
                nette = nettete(image);
                if (qEnvironmentVariableIsSet("BANC_TRACE"))
                    std::fprintf(stderr, "%.0f ms : nouvelle image, netteté %.3f\n", maintenant, nette);
            }
            if ((maintenant >= 1500 && maintenant - stable_depuis >= 1000) || maintenant >= 20000)
                boucle.quit();
        }
        depuis.restart();
    });
    battement.start();
    boucle.exec();
    return {stable_depuis, bloc, nette};
}

// Gestures at one zoom (0: fitted) for 15 s, for a profiler to sample:
// `perf record -D <load time in ms> ...` leaves the load out.
void profiler_le_geste(PrintEditorDialog *atelier, QGraphicsView *vue, int pourcent, QPointF centre)
{
    if (pourcent == 0) {
        atelier->_fit_view();
        pourcent = std::max(1, int(std::lround(vue->transform().m11() * 100)));
    }
    QElapsedTimer duree;
    duree.start();
    QList<double> medianes;
    while (duree.elapsed() < 15000)
        medianes << images_geste(atelier, vue, pourcent, centre, 1).mediane;
    std::printf("profil %lld gestes, image de geste médiane %.2f ms\n", qlonglong(medianes.size()),
                serie(medianes).mediane);
}

void zoomer(PrintEditorDialog *atelier)
{
    auto *vue = atelier->findChild<QGraphicsView *>();
    const QList<ResizablePixmapItem *> elements = atelier->_items();
    if (!vue || elements.isEmpty())
        finir(3);
    // A 1920 × 1080 view, as on an ordinary laptop's screen.
    atelier->resize(atelier->size() + (QSize(1920, 1080) - vue->viewport()->size()));
    // The window settles at its new size (layouts, a whole repaint) before
    // any zoom is measured.
    QElapsedTimer repos;
    repos.start();
    while (repos.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The topmost element: nothing covers it.
    ResizablePixmapItem *element = elements.first();
    for (ResizablePixmapItem *e : elements)
        if (e->zValue() > element->zValue())
            element = e;
    const QRectF photo = element->mapRectToScene(element->rect);
    const QPointF centre = photo.center();

    QStringList niveaux = qEnvironmentVariable("BANC_ZOOMS", QStringLiteral("100 200 400"))
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    niveaux.prepend(QStringLiteral("ajuste"));
    if (qEnvironmentVariableIsSet("BANC_PROFIL_GESTE")) {
        profiler_le_geste(atelier, vue, qEnvironmentVariableIntValue("BANC_PROFIL_GESTE"), centre);
        finir(0);
    }
    for (const QString &niveau : niveaux) {
        int pourcent = niveau.toInt();
        if (niveau == QLatin1String("ajuste")) {
            atelier->_fit_view();
            pourcent = std::max(1, int(std::lround(vue->transform().m11() * 100)));
        }
        const Serie geste = images_geste(atelier, vue, pourcent, centre);
        // Where the element lies in the view, less a margin, at most 600 × 600.
        QRect zone = vue->mapFromScene(photo).boundingRect();
        zone = zone.adjusted(zone.width() / 10, zone.height() / 10, -zone.width() / 10,
                             -zone.height() / 10)
                   .intersected(vue->viewport()->rect());
        if (zone.width() > 600 || zone.height() > 600)
            zone = QRect(zone.center() - QPoint(300, 300), QSize(600, 600))
                       .intersected(vue->viewport()->rect());
        const Arrivee arrivee = attendre_le_detail(vue, zone);
        const Serie fine = images_fines(vue->viewport());
        std::printf("zoom %s %.0f %.2f %.2f %.2f %.2f %.1f %.2f\n",
                    niveau == QLatin1String("ajuste") ? "ajuste"
                                                      : qPrintable(QString::number(pourcent)),
                    arrivee.detail_ms, fine.mediane, fine.pire, geste.mediane, geste.pire,
                    arrivee.bloc_ms, arrivee.nettete);
        std::fflush(stdout);
    }
    std::printf("pic_final %ld\n", pic_ko());
    // What the process holds once the zooms have rested, and of it the screen
    // copies and the decoded originals.
    QElapsedTimer repos_final;
    repos_final.start();
    while (repos_final.elapsed() < 2 * CopiesEcran::DELAI_PURGE)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("memoire_finale %ld %lld %lld\n", resident_ko(),
                qlonglong(CopiesEcran::instance().octets() / 1024),
                qlonglong(originaux::Cache::instance().occupation() / 1024));
}

// Watches for the Atelier from the moment the application exists.
void guetter()
{
    const int attendus = qEnvironmentVariableIntValue("BANC_ELEMENTS");
    const int delai = qEnvironmentVariableIsSet("BANC_DELAI")
                          ? qEnvironmentVariableIntValue("BANC_DELAI")
                          : 900;
    auto *sonde = new QTimer(qApp);
    sonde->setInterval(5);
    QObject::connect(sonde, &QTimer::timeout, [sonde, attendus, delai] {
        if (depuis_le_lancement() > delai) {
            std::printf("delai_depasse %d\n", delai);
            finir(2);
        }
        for (QWidget *fenetre : QApplication::topLevelWidgets()) {
            auto *atelier = qobject_cast<PrintEditorDialog *>(fenetre);
            if (!atelier || !atelier->isVisible() || atelier->_items().size() < attendus)
                continue;
            sonde->stop();
            // The first frame: the whole window painted as it stands.
            atelier->grab();
            std::printf("atelier %lld %.3f %ld\n", qlonglong(atelier->_items().size()),
                        depuis_le_lancement(), pic_ko());
            std::fflush(stdout);
            if (qEnvironmentVariableIsSet("BANC_ZOOM"))
                zoomer(atelier);
            finir(0);
        }
    });
    sonde->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(guetter)

int main(int argc, char **argv)
{
    return velinor::demarrer(argc, argv);
}
