#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace format_inconnu {

/// The files of a batch that nothing could read: noted by the load thread as it gives
/// up on each, taken by the interface thread once the batch is over, to name them.
class Inconnus
{
public:
    void noter(const QString &chemin);
    /// The files noted, in their order, and forgets them.
    QStringList prendre();
    void oublier();
    bool vide() const;

private:
    mutable QMutex mutex_;
    QStringList chemins_;
};

} // namespace format_inconnu
