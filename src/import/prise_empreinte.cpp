#include "import/origines.h"

#include "import/prelecture.h"

#include <QDateTime>
#include <QFileInfo>

#include <tuple>
#include <utility>

// Apart from the provenance registry: the digest taken at load reaches for
// the photos the batch read ahead.
namespace origines {

namespace {

std::pair<qint64, qint64> etat(const QString &chemin)
{
    const QFileInfo info(chemin);
    if (!info.isFile())
        return {-1, -1};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

} // namespace

PriseEmpreinte::PriseEmpreinte(const QString &chemin) : chemin_(chemin)
{
    // A photo of the batch read ahead: its digest was taken on the bytes it keeps.
    if (const std::optional<prelecture::Photo> photo = prelecture::photo_du_lot(chemin)) {
        octets_ = photo->octets;
        modifie_ms_ = photo->modifie_ms;
        empreinte_ = photo->empreinte;
        return;
    }
    if (!source_reprise(chemin))
        return;
    std::tie(octets_, modifie_ms_) = etat(chemin);
    if (octets_ >= 0)
        empreinte_ = empreinte_fichier(chemin);
}

QByteArray PriseEmpreinte::confirmer() const
{
    if (empreinte_.isEmpty() || etat(chemin_) != std::pair(octets_, modifie_ms_))
        return {};
    return empreinte_;
}

} // namespace origines
