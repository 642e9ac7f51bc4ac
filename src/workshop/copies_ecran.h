#pragma once

#include <QElapsedTimer>
#include <QMultiHash>
#include <QHash>
#include <QImage>
#include <QObject>

#include "originaux/original.h"
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <functional>

/// The screen copies (HD tiers) of originals, shared by every element that
/// shows the same original. A missing copy is decoded (through the originals'
/// cache) and scaled on a worker thread; the job holds the original's handle
/// and knows no item, so items may die while it runs. Lives on the
/// interface thread; entries that no element holds any more are dropped.
/// The copies stay within a memory budget: past it, the least recently shown
/// go first, taken back from the elements that hold them; what was shown
/// within the last DELAI_PURGE is kept whatever the budget.
class CopiesEcran : public QObject
{
    Q_OBJECT
public:
    using Cle = QPair<qint64, int>; ///< (the original's key, tier width)

    /// The process's cache, made on first use.
    static CopiesEcran &instance();
    /// `detenteur` has let its copy go: schedules a purge, if the cache exists.
    static void liberation(const void *detenteur);

    /// The copy of `original` `palier` pixels wide (at most its own width: then
    /// the whole original) when it is held; otherwise starts building it, once,
    /// and returns a null pixmap: copie_prete follows.
    QPixmap demander(const Original &original, int palier);

    /// `detenteur` holds the copy of `original` at `palier`, which it was
    /// given; `lacher` takes it back from it (the copy is dropped).
    void retenir(const void *detenteur, const Original &original, int palier,
                 std::function<void()> lacher);
    /// `detenteur` holds no copy any more (it died, or holds another).
    void relacher(const void *detenteur);
    /// The copy of `original` at `palier` is on screen now.
    void montree(const Original &original, int palier);

    qint64 budget() const { return budget_; }
    /// Sets the budget in bytes and keeps to it at once (tests).
    void fixer_budget(qint64 octets);
    /// Bytes of the copies held now.
    qint64 octets() const { return octets_; }

    int taille() const { return int(entrees_.size()); }
    int en_cours() const { return int(attendues_.size()); }
    bool contient(const Original &original, int palier) const;

    /// `source` scaled smoothly down to `taille`, as the jobs do it, wholly on
    /// the calling thread: whole blocks of pixels are averaged first, then the
    /// fractional areas. Qt's own smooth scaling would spread its work over
    /// the thread pool that the interface's painting waits on.
    static QImage reduire(const QImage &source, const QSize &taille);

    /// Waits for every job and takes its copy in (tests and benchmark).
    void attendre();
    /// Drops the entries that no element holds and that were not used lately.
    void purger();

    ~CopiesEcran() override;

    /// How long an unused entry is kept, so that rebuilt elements find it again.
    static constexpr int DELAI_PURGE = 1500;
    /// Bytes of copies kept beyond those on screen: the tiers of a few
    /// screenfuls of photos close up.
    static constexpr qint64 BUDGET = 384ll << 20;

signals:
    /// A copy has arrived: views repaint to use it.
    void copie_prete();

private:
    CopiesEcran();
    void recevoir(Cle cle, QImage image);
    static Cle cle_de(const Original &original, int palier);
    /// Drops the least recently shown entries not on screen until the budget holds.
    void tenir_le_budget();

    struct Entree {
        QPixmap copie;
        qint64 vue_ms = 0;
        qint64 octets = 0;
    };
    struct Detention {
        Cle cle;
        std::function<void()> lacher;
    };
    /// Takes the copy back from its holders and drops it.
    QHash<Cle, Entree>::iterator retirer(QHash<Cle, Entree>::iterator entree);

    QHash<Cle, Entree> entrees_;
    QHash<const void *, Detention> detenteurs_;
    QMultiHash<Cle, const void *> par_copie_;
    qint64 octets_ = 0;
    qint64 budget_ = BUDGET;
    QSet<Cle> attendues_;
    QThreadPool pool_;
    QTimer purge_;
    QElapsedTimer horloge_;
};
