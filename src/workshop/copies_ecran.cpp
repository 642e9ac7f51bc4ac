#include "copies_ecran.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

QPointer<CopiesEcran> &courante()
{
    static QPointer<CopiesEcran> cache;
    return cache;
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
        // The interface thread goes first whenever both want the same core.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        QImage copie = source.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
