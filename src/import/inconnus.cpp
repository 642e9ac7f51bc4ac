#include "inconnus.h"

#include <QMutexLocker>

namespace format_inconnu {

void Inconnus::noter(const QString &chemin)
{
    const QMutexLocker verrou(&mutex_);
    chemins_ << chemin;
}

QStringList Inconnus::prendre()
{
    const QMutexLocker verrou(&mutex_);
    return std::exchange(chemins_, {});
}

void Inconnus::oublier()
{
    const QMutexLocker verrou(&mutex_);
    chemins_.clear();
}

bool Inconnus::vide() const
{
    const QMutexLocker verrou(&mutex_);
    return chemins_.isEmpty();
}

} // namespace format_inconnu
