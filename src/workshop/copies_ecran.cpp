#include "copies_ecran.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QPointer<CopiesEcran> &courante()
{
    static QPointer<CopiesEcran> cache;
    return cache;
}

// Averages n × n blocks of a 32-bit image, byte by byte (the four channels
// alike); the blocks of the right and bottom edges average what they hold.
QImage moyenne_par_blocs(const QImage &source, int n)
{
    const int sw = source.width(), sh = source.height();
    const int w = (sw + n - 1) / n, h = (sh + n - 1) / n;
    QImage resultat(w, h, source.format());
    std::vector<quint16> colonnes(size_t(sw) * 4); // n ≤ 257: 255 × n fits
    for (int by = 0; by < h; ++by) {
        std::fill(colonnes.begin(), colonnes.end(), 0);
        const int y0 = by * n, y1 = std::min(sh, y0 + n);
        for (int y = y0; y < y1; ++y) {
            const uchar *octets = source.constScanLine(y);
            quint16 *c = colonnes.data();
            for (size_t i = 0, fin = size_t(sw) * 4; i < fin; ++i)
                c[i] += octets[i];
        }
        uchar *sortie = resultat.scanLine(by);
        const quint16 *c = colonnes.data();
        for (int x0 = 0; x0 < sw; x0 += n) {
            const int x1 = std::min(sw, x0 + n);
            quint32 somme[4] = {0, 0, 0, 0};
            for (int x = x0; x < x1; ++x, c += 4)
                for (int k = 0; k < 4; ++k)
                    somme[k] += c[k];
            const quint32 nombre = quint32((x1 - x0) * (y1 - y0));
            for (int k = 0; k < 4; ++k)
                *sortie++ = uchar((somme[k] + nombre / 2) / nombre);
        }
    }
    return resultat;
}

} // namespace

CopiesEcran::CopiesEcran() : QObject(QCoreApplication::instance())
{
    // One core stays free for the interface.
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    purge_.setSingleShot(true);
    purge_.setInterval(DELAI_PURGE);
    connect(&purge_, &QTimer::timeout, this, &CopiesEcran::purger);
    horloge_.start();
}

CopiesEcran::~CopiesEcran()
{
    pool_.clear();
    pool_.waitForDone();
}

CopiesEcran &CopiesEcran::instance()
{
    QPointer<CopiesEcran> &cache = courante();
    if (!cache)
        cache = new CopiesEcran;
    return *cache;
}

void CopiesEcran::liberation()
{
    if (CopiesEcran *cache = courante())
        if (!cache->purge_.isActive())
            cache->purge_.start();
}

bool CopiesEcran::contient(const QPixmap &original, int palier) const
{
    return entrees_.contains({original.cacheKey(), palier});
}

QPixmap CopiesEcran::demander(const QPixmap &original, int palier)
{
    if (original.isNull() || palier >= original.width())
        return original;
    const Cle cle{original.cacheKey(), palier};
    const auto trouvee = entrees_.find(cle);
    if (trouvee != entrees_.end()) {
        trouvee->vue_ms = horloge_.elapsed();
        return trouvee->copie;
    }
    if (attendues_.contains(cle))
        return {};
    attendues_.insert(cle);
    // On the raster back end this shares the pixmap's pixels, no copy.
    const QImage source = original.toImage();
    const QSize taille(palier, std::max(1, int(std::lround(double(original.height()) * palier
                                                           / original.width()))));
    pool_.start([this, cle, source, taille] {
        // The interface thread goes first whenever both want the same core;
        // hence also the blocks of reduire, which run here and not in Qt's pool.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        QImage copie = reduire(source, taille);
        QMetaObject::invokeMethod(
            this, [this, cle, copie = std::move(copie)]() mutable { recevoir(cle, std::move(copie)); },
            Qt::QueuedConnection);
    });
    return {};
}

void CopiesEcran::recevoir(Cle cle, QImage image)
{
    attendues_.remove(cle);
    entrees_.insert(cle, {QPixmap::fromImage(std::move(image)), horloge_.elapsed()});
    if (!purge_.isActive())
        purge_.start();
    emit copie_prete();
}

QImage CopiesEcran::reduire(const QImage &source, const QSize &taille)
{
    const double rapport = std::min(double(source.width()) / taille.width(),
                                    double(source.height()) / taille.height());
    // Blocks leave at least 1.5 times the target, for the smooth scaling to finish.
    const int n = std::min(256, std::max(rapport >= 2 ? 2 : 1, int(rapport / 1.5)));
    const bool par_blocs = n >= 2
                           && (source.format() == QImage::Format_RGB32
                               || source.format() == QImage::Format_ARGB32
                               || source.format() == QImage::Format_ARGB32_Premultiplied);
    const QImage depart = par_blocs ? moyenne_par_blocs(source, n) : source;
    return depart.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CopiesEcran::attendre()
{
    while (!attendues_.isEmpty()) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void CopiesEcran::purger()
{
    const qint64 maintenant = horloge_.elapsed();
    bool reste_recent = false;
    for (auto it = entrees_.begin(); it != entrees_.end();) {
        // Detached: no element shares the pixels any more.
        if (it->copie.isDetached()) {
            if (maintenant - it->vue_ms >= DELAI_PURGE) {
                it = entrees_.erase(it);
                continue;
            }
            reste_recent = true;
        }
        ++it;
    }
    if (reste_recent)
        purge_.start();
}
