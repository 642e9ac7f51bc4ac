/*
 * Implements Original as a handle on shared Donnees holding either fixed pixels or a Source that
 * makes them on request. image() looks in the process-wide cache under the handle's key, and on a
 * miss decodes under the handle's mutex and stores the result; image_passagere and reduite serve
 * from the cache, the load-time preview or the source without filling it. avec_origine and
 * avec_profil build new Donnees, hence a new key, over the same source or pixels. Destroying a
 * source-backed Donnees drops its key from the cache.
 */
#include "original.h"

#include "originaux/cache_originaux.h"

#include <QMutex>

#include <atomic>

namespace {

// Starts at 1, leaving 0 to null handles; atomic, so threads never get the same key.
qint64 nouvelle_cle()
{
    static std::atomic<qint64> suivante{1};
    return suivante++;
}

} // namespace

// Aspect ratio is ignored: taille already is the original's size reduced.
QImage originaux::Source::decoder_reduit(const QSize &taille) const
{
    return decoder().scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct Original::Donnees {
    std::shared_ptr<const originaux::Source> source;
    QImage fixe;
    std::optional<originaux::Passage> passage_fixe;
    QSize taille;
    bool alpha = false;
    std::optional<Origine> origine;
    QImage apercu;
    colorimetrie::Profil profil;
    // A fresh key for each Donnees, so two handles never share a cache entry.
    qint64 cle = nouvelle_cle();
    /// Two threads asking for the same pixels: the second waits for the first's decoding.
    QMutex decodage;

    // Only source-backed originals put pixels in the cache.
    ~Donnees()
    {
        if (source)
            originaux::Cache::instance().oublier(cle);
    }

    /// A small picture's copy made at load is the whole picture: nothing to decode again.
    bool apercu_entier() const { return !apercu.isNull() && apercu.size() == taille; }
};

// A null image leaves d_ empty: the handle is null.
Original::Original(const QImage &image, std::optional<Origine> origine, std::optional<originaux::Passage> passage)
{
    if (image.isNull())
        return;
    d_ = std::make_shared<Donnees>();
    d_->fixe = image;
    d_->passage_fixe = std::move(passage);
    d_->taille = image.size();
    d_->alpha = image.hasAlphaChannel();
    d_->origine = std::move(origine);
}

Original::Original(std::shared_ptr<const originaux::Source> source, const QSize &taille, bool alpha,
                   std::optional<Origine> origine, QImage apercu)
{
    if (!source || taille.isEmpty())
        return;
    d_ = std::make_shared<Donnees>();
    d_->source = std::move(source);
    d_->taille = taille;
    d_->alpha = alpha;
    d_->origine = std::move(origine);
    d_->apercu = std::move(apercu);
}

Original Original::avec_origine(std::optional<Origine> origine) const
{
    if (!d_)
        return {};
    // The constructors leave the profile empty, so it is copied over.
    Original copie = d_->source ? Original(d_->source, d_->taille, d_->alpha, std::move(origine), d_->apercu)
                                : Original(d_->fixe, std::move(origine), d_->passage_fixe);
    copie.d_->profil = d_->profil;
    return copie;
}

Original Original::avec_profil(const colorimetrie::Profil &profil) const
{
    if (!d_)
        return {};
    Original copie = avec_origine(d_->origine);
    copie.d_->profil = profil;
    return copie;
}

colorimetrie::Profil Original::profil() const
{
    if (!d_)
        return {};
    // A profile with an empty digest counts as unset here: a source-backed original then reports
    // its source's.
    return d_->source && d_->profil.empreinte().isEmpty() ? d_->source->profil() : d_->profil;
}

QImage Original::apercu() const
{
    return d_ ? d_->apercu : QImage();
}

QSize Original::size() const
{
    return d_ ? d_->taille : QSize();
}

bool Original::hasAlphaChannel() const
{
    return d_ && d_->alpha;
}

qint64 Original::cle() const
{
    return d_ ? d_->cle : 0;
}

const std::optional<Origine> &Original::origine() const
{
    // A static empty value, so a reference can be returned for a null handle.
    static const std::optional<Origine> aucune;
    return d_ ? d_->origine : aucune;
}

QImage Original::image() const
{
    if (!d_)
        return {};
    if (!d_->source)
        return d_->fixe;
    if (d_->apercu_entier())
        return d_->apercu;
    originaux::Cache &cache = originaux::Cache::instance();
    QImage image = cache.trouver(d_->cle);
    if (!image.isNull())
        return image;
    // Looked up again under the lock: a thread that waited for another's decoding finds its result
    // instead of decoding twice.
    QMutexLocker verrou(&d_->decodage);
    image = cache.trouver(d_->cle);
    if (!image.isNull())
        return image;
    image = d_->source->decoder();
    // A failed decoding is not cached, so the next call tries again.
    if (!image.isNull())
        cache.ranger(d_->cle, image);
    return image;
}

QImage Original::image_passagere() const
{
    if (!d_)
        return {};
    if (!d_->source)
        return d_->fixe;
    if (d_->apercu_entier())
        return d_->apercu;
    const QImage gardee = originaux::Cache::instance().trouver(d_->cle);
    return gardee.isNull() ? d_->source->decoder() : gardee;
}

QImage Original::reduite(int cote) const
{
    if (!d_)
        return {};
    const QSize taille = d_->taille;
    // The picture not larger than cote comes whole, through image(), which may decode and cache
    // it.
    if (std::max(taille.width(), taille.height()) <= cote)
        return image();
    // 4000 × 3000 with cote 1000 gives 1000 × 750; 10000 × 1 with cote 100 gives 100 × 0, raised
    // to 100 × 1.
    return reduite(taille.scaled(cote, cote, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
}

QImage Original::reduite(const QSize &cible) const
{
    if (!d_ || cible.isEmpty())
        return {};
    if (cible == d_->taille)
        return image();
    if (!d_->source)
        return d_->fixe.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage &apercu = d_->apercu;
    // Cheapest first: the preview as is, the preview scaled down, the cached whole picture scaled,
    // then the source's own reduction.
    if (cible == apercu.size())
        return apercu;
    if (cible.width() <= apercu.width() && cible.height() <= apercu.height())
        return apercu.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage entiere = originaux::Cache::instance().trouver(d_->cle);
    if (!entiere.isNull())
        return entiere.scaled(cible, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return d_->source->decoder_reduit(cible);
}

bool Original::decode() const
{
    return d_ && (!d_->source || d_->apercu_entier() || originaux::Cache::instance().contient(d_->cle));
}

qint64 Original::octets_source() const
{
    return d_ && d_->source ? d_->source->octets() : 0;
}

std::optional<originaux::Passage> Original::passage() const
{
    if (!d_)
        return std::nullopt;
    return d_->source ? d_->source->passage() : d_->passage_fixe;
}

std::optional<originaux::Encodage> Original::encodage() const
{
    if (!d_ || !d_->source)
        return std::nullopt;
    return d_->source->encodage();
}
