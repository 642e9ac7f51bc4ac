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

// Which source pixels one target pixel covers along one axis, and how much of
// each (the weights of a target pixel add up to 1).
struct Couverture {
    int debut = 0;
    std::vector<float> poids;
};

std::vector<Couverture> couvertures(int source, int cible)
{
    std::vector<Couverture> liste(static_cast<size_t>(cible));
    const double pas = double(source) / cible;
    for (int i = 0; i < cible; ++i) {
        const double a = i * pas, b = std::min(double(source), (i + 1) * pas);
        Couverture &c = liste[size_t(i)];
        c.debut = std::min(source - 1, int(a));
        const int fin = std::min(source, int(std::ceil(b)));
        for (int k = c.debut; k < fin; ++k)
            c.poids.push_back(float((std::min(b, k + 1.0) - std::max(a, double(k))) / pas));
    }
    return liste;
}

// One row of 32-bit pixels reduced along x, four floats per target pixel.
void reduire_ligne(const uchar *octets, const std::vector<Couverture> &colonnes, float *sortie)
{
    for (const Couverture &c : colonnes) {
        float somme[4] = {0, 0, 0, 0};
        const uchar *p = octets + size_t(c.debut) * 4;
        for (float w : c.poids) {
            for (int k = 0; k < 4; ++k)
                somme[k] += w * p[k];
            p += 4;
        }
        for (int k = 0; k < 4; ++k)
            *sortie++ = somme[k];
    }
}

// A 32-bit image averaged down to `taille` (no side larger than the source's):
// each target pixel is the mean of the source area it covers. Runs wholly on
// the calling thread: Qt's smooth scaling would hand its work to the thread
// pool on which the interface's own painting waits.
QImage moyenne_par_zones(const QImage &source, const QSize &taille)
{
    const std::vector<Couverture> colonnes = couvertures(source.width(), taille.width());
    const std::vector<Couverture> lignes = couvertures(source.height(), taille.height());
    const size_t largeur = size_t(taille.width()) * 4;
    QImage resultat(taille, source.format());
    // Two neighbouring target rows share at most one source row: it is kept.
    std::vector<float> ligne(largeur), gardee(largeur), somme(largeur);
    int index_gardee = -1;
    for (int y = 0; y < taille.height(); ++y) {
        const Couverture &c = lignes[size_t(y)];
        std::fill(somme.begin(), somme.end(), 0.0f);
        for (size_t k = 0; k < c.poids.size(); ++k) {
            const int sy = c.debut + int(k);
            const bool derniere = k + 1 == c.poids.size();
            if (sy != index_gardee) {
                reduire_ligne(source.constScanLine(sy), colonnes, ligne.data());
                if (derniere) {
                    std::swap(ligne, gardee);
                    index_gardee = sy;
                }
            }
            const float *h = sy == index_gardee ? gardee.data() : ligne.data();
            const float w = c.poids[k];
            for (size_t i = 0; i < largeur; ++i)
                somme[i] += w * h[i];
        }
        uchar *sortie = resultat.scanLine(y);
        for (size_t i = 0; i < largeur; ++i)
            sortie[i] = uchar(std::clamp(int(somme[i] + 0.5f), 0, 255));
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

void CopiesEcran::liberation(const void *detenteur)
{
    if (CopiesEcran *cache = courante()) {
        cache->relacher(detenteur);
        if (!cache->purge_.isActive())
            cache->purge_.start();
    }
}

CopiesEcran::Cle CopiesEcran::cle_de(const Original &original, int palier)
{
    return {original.cle(), std::min(palier, original.width())};
}

bool CopiesEcran::contient(const Original &original, int palier) const
{
    return entrees_.contains(cle_de(original, palier));
}

void CopiesEcran::retenir(const void *detenteur, const Original &original, int palier,
                          std::function<void()> lacher)
{
    relacher(detenteur);
    const Cle cle = cle_de(original, palier);
    detenteurs_.insert(detenteur, {cle, std::move(lacher)});
    par_copie_.insert(cle, detenteur);
}

void CopiesEcran::relacher(const void *detenteur)
{
    const auto trouve = detenteurs_.find(detenteur);
    if (trouve == detenteurs_.end())
        return;
    par_copie_.remove(trouve->cle, detenteur);
    detenteurs_.erase(trouve);
}

void CopiesEcran::montree(const Original &original, int palier)
{
    const auto trouvee = entrees_.find(cle_de(original, palier));
    if (trouvee != entrees_.end())
        trouvee->vue_ms = horloge_.elapsed();
}

void CopiesEcran::fixer_budget(qint64 octets)
{
    budget_ = octets;
    tenir_le_budget();
}

QHash<CopiesEcran::Cle, CopiesEcran::Entree>::iterator
CopiesEcran::retirer(QHash<Cle, Entree>::iterator entree)
{
    const Cle cle = entree.key();
    for (const void *detenteur : par_copie_.values(cle)) {
        const auto detention = detenteurs_.find(detenteur);
        if (detention == detenteurs_.end())
            continue;
        const std::function<void()> lacher = std::move(detention->lacher);
        detenteurs_.erase(detention);
        lacher();
    }
    par_copie_.remove(cle);
    octets_ -= entree->octets;
    return entrees_.erase(entree);
}

void CopiesEcran::tenir_le_budget()
{
    const qint64 maintenant = horloge_.elapsed();
    while (octets_ > budget_) {
        auto plus_ancienne = entrees_.end();
        for (auto it = entrees_.begin(); it != entrees_.end(); ++it)
            if (maintenant - it->vue_ms >= DELAI_PURGE
                && (plus_ancienne == entrees_.end() || it->vue_ms < plus_ancienne->vue_ms))
                plus_ancienne = it;
        // Everything left is on screen.
        if (plus_ancienne == entrees_.end())
            return;
        retirer(plus_ancienne);
    }
}

QPixmap CopiesEcran::demander(const Original &original, int palier)
{
    if (original.isNull() || palier <= 0)
        return {};
    palier = std::min(palier, original.width());
    const Cle cle{original.cle(), palier};
    const auto trouvee = entrees_.find(cle);
    if (trouvee != entrees_.end()) {
        trouvee->vue_ms = horloge_.elapsed();
        return trouvee->copie;
    }
    if (attendues_.contains(cle))
        return {};
    attendues_.insert(cle);
    const QSize taille(palier, std::max(1, int(std::lround(double(original.height()) * palier
                                                           / original.width()))));
    pool_.start([this, cle, original, taille] {
        // The interface thread goes first whenever both want the same core;
        // hence also the blocks of reduire, which run here and not in Qt's pool.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        const QImage source = original.image();
        QImage copie = source.size() == taille ? source : reduire(source, taille);
        QMetaObject::invokeMethod(
            this, [this, cle, copie = std::move(copie)]() mutable { recevoir(cle, std::move(copie)); },
            Qt::QueuedConnection);
    });
    return {};
}

void CopiesEcran::recevoir(Cle cle, QImage image)
{
    attendues_.remove(cle);
    const qint64 octets = image.sizeInBytes();
    entrees_.insert(cle, {QPixmap::fromImage(std::move(image)), horloge_.elapsed(), octets});
    octets_ += octets;
    tenir_le_budget();
    if (!purge_.isActive())
        purge_.start();
    emit copie_prete();
}

QImage CopiesEcran::reduire(const QImage &source, const QSize &taille)
{
    const bool format_32 = source.format() == QImage::Format_RGB32
                           || source.format() == QImage::Format_ARGB32
                           || source.format() == QImage::Format_ARGB32_Premultiplied;
    if (!format_32 || taille.width() > source.width() || taille.height() > source.height())
        return source.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double rapport = std::min(double(source.width()) / taille.width(),
                                    double(source.height()) / taille.height());
    // Whole blocks first (cheap integer sums), leaving at least 1.5 times the
    // target for the exact averaging over fractional areas.
    const int n = std::min(256, std::max(1, int(rapport / 1.5)));
    const QImage depart = n >= 2 ? moyenne_par_blocs(source, n) : source;
    return moyenne_par_zones(depart, taille);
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
    tenir_le_budget();
    const qint64 maintenant = horloge_.elapsed();
    bool reste_recent = false;
    for (auto it = entrees_.begin(); it != entrees_.end();) {
        // Detached: no element shares the pixels any more.
        if (it->copie.isDetached()) {
            if (maintenant - it->vue_ms >= DELAI_PURGE) {
                it = retirer(it);
                continue;
            }
            reste_recent = true;
        }
        ++it;
    }
    // Copies over the budget that were on screen are dropped once they rest.
    if (reste_recent || octets_ > budget_)
        purge_.start();
}
