#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>

#include <list>

namespace originaux {

/// A default budget for decoded originals, from the machine's memory: an
/// eighth of it, between 512 MB and 4 GB. The environment variable
/// VELINOR_BUDGET_ORIGINAUX_MO, when set to a number of megabytes, wins.
qint64 budget_par_defaut();

/// The decoded pixels of originals, least recently used first out, within a
/// memory budget. A picture that somebody still holds (its QImage shared) is
/// never dropped: the budget may be passed by what is in use, never by what
/// is merely kept. Thread-safe; `Original` is its only client for pixels.
class Cache
{
public:
    static Cache &instance();

    qint64 budget() const;
    void fixer_budget(qint64 octets);
    /// Bytes of the pictures held now.
    qint64 occupation() const;
    /// The highest occupation since the last `remettre_compteurs`.
    qint64 pic() const;
    /// Whole decodings since the last `remettre_compteurs`.
    int decodages() const;
    void remettre_compteurs();
    /// Drops every picture nobody holds.
    void vider();

    // For Original.
    QImage trouver(qint64 cle);
    void ranger(qint64 cle, const QImage &image);
    void oublier(qint64 cle);
    bool contient(qint64 cle) const;

private:
    Cache();
    /// Drops the least recently used free pictures until `a_ajouter` more fits.
    void faire_place(qint64 a_ajouter);

    struct Entree {
        qint64 cle;
        QImage image;
    };
    mutable QMutex verrou_;
    std::list<Entree> ordre_; ///< most recently used first
    QHash<qint64, std::list<Entree>::iterator> index_;
    qint64 budget_;
    qint64 occupation_ = 0;
    qint64 pic_ = 0;
    int decodages_ = 0;
};

} // namespace originaux
