/*
 * Keeps decoded originals in a least-recently-used list within a byte budget, behind one mutex
 * that every public method takes. A std::list holds the entries most recently used first, and a
 * QHash maps each key to its list node, so lookup and move-to-front need no search. std::list
 * iterators stay valid through splice and through the erasure of other nodes, so the hash never
 * goes stale. Evictions go through faire_place, which walks from the tail and skips any picture
 * whose QImage is still shared outside the cache.
 */
#include "cache_originaux.h"

#include "originaux/memoire_machine.h"

#include <algorithm>
#include <cstdlib>

namespace originaux {

qint64 budget_par_defaut()
{
    bool nombre = false;
    const qint64 mo = qEnvironmentVariable("VELINOR_BUDGET_ORIGINAUX_MO").toLongLong(&nombre);
    // A value of 300 gives 300 << 20 bytes; zero, a negative value or text that is not a number
    // falls through to the machine's memory.
    if (nombre && mo > 0)
        return mo << 20;
    const qint64 machine = qint64(memoire_physique());
    // Example: 16 GB of memory gives 2 GB; 2 GB gives 256 MB, raised to 512 MB by the clamp; an
    // unknown size (0) gives 1 GB.
    const qint64 huitieme = machine > 0 ? machine / 8 : qint64(1) << 30;
    return std::clamp(huitieme, qint64(512) << 20, qint64(4) << 30);
}

Cache::Cache() : budget_(budget_par_defaut()) {}

Cache &Cache::instance()
{
    // Never destroyed: originals held by statics may still let go at exit.
    static Cache *cache = new Cache;
    return *cache;
}

qint64 Cache::budget() const
{
    QMutexLocker verrou(&verrou_);
    return budget_;
}

void Cache::fixer_budget(qint64 octets)
{
    QMutexLocker verrou(&verrou_);
    // A negative budget becomes 0, which then drops every picture nobody else holds.
    budget_ = std::max<qint64>(0, octets);
    faire_place(0);
}

qint64 Cache::occupation() const
{
    QMutexLocker verrou(&verrou_);
    return occupation_;
}

qint64 Cache::pic() const
{
    QMutexLocker verrou(&verrou_);
    return pic_;
}

int Cache::decodages() const
{
    QMutexLocker verrou(&verrou_);
    return decodages_;
}

void Cache::remettre_compteurs()
{
    QMutexLocker verrou(&verrou_);
    pic_ = occupation_;
    decodages_ = 0;
}

void Cache::vider()
{
    QMutexLocker verrou(&verrou_);
    for (auto it = ordre_.begin(); it != ordre_.end();) {
        // isDetached is true only when the cache's copy is the sole reference to the pixels.
        if (it->image.isDetached()) {
            occupation_ -= it->image.sizeInBytes();
            index_.remove(it->cle);
            it = ordre_.erase(it);
        } else {
            ++it;
        }
    }
}

QImage Cache::trouver(qint64 cle)
{
    QMutexLocker verrou(&verrou_);
    const auto trouvee = index_.constFind(cle);
    if (trouvee == index_.constEnd())
        return {};
    // Moves the node to the front without copying the picture; the iterator kept in index_ stays
    // valid.
    ordre_.splice(ordre_.begin(), ordre_, *trouvee);
    return ordre_.front().image;
}

bool Cache::contient(qint64 cle) const
{
    QMutexLocker verrou(&verrou_);
    return index_.contains(cle);
}

void Cache::ranger(qint64 cle, const QImage &image)
{
    QMutexLocker verrou(&verrou_);
    // Counted even when the key is already present: the stored picture is kept and this one is not
    // stored.
    ++decodages_;
    if (index_.contains(cle))
        return;
    // May leave occupation above the budget when every older picture is still held.
    faire_place(image.sizeInBytes());
    ordre_.push_front({cle, image});
    index_.insert(cle, ordre_.begin());
    occupation_ += image.sizeInBytes();
    pic_ = std::max(pic_, occupation_);
}

void Cache::oublier(qint64 cle)
{
    QMutexLocker verrou(&verrou_);
    const auto trouvee = index_.find(cle);
    if (trouvee == index_.end())
        return;
    occupation_ -= (*trouvee)->image.sizeInBytes();
    ordre_.erase(*trouvee);
    index_.erase(trouvee);
}

void Cache::faire_place(qint64 a_ajouter)
{
    // From the least recently used; what somebody holds stays.
    auto it = ordre_.end();
    while (occupation_ + a_ajouter > budget_ && it != ordre_.begin()) {
        --it;
        if (!it->image.isDetached())
            continue;
        occupation_ -= it->image.sizeInBytes();
        index_.remove(it->cle);
        it = ordre_.erase(it);
    }
}

} // namespace originaux
