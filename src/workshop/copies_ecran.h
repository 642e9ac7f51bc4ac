#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>

#include "originaux/original.h"
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

/// The screen copies (HD tiers) of originals, shared by every element that
/// shows the same original. A missing copy is decoded (through the originals'
/// cache) and scaled on a worker thread; the job holds the original's handle
/// and knows no item, so items may die while it runs. Lives on the
/// interface thread; entries that no element holds any more are dropped.
class CopiesEcran : public QObject
{
    Q_OBJECT
public:
    using Cle = QPair<qint64, int>; ///< (the original's key, tier width)

    /// The process's cache, made on first use.
    static CopiesEcran &instance();
    /// An element has let a copy go: schedules a purge, if the cache exists.
    static void liberation();

    /// The copy of `original` `palier` pixels wide (at most its own width: then
    /// the whole original) when it is held; otherwise starts building it, once,
    /// and returns a null pixmap: copie_prete follows.
    QPixmap demander(const Original &original, int palier);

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

signals:
    /// A copy has arrived: views repaint to use it.
    void copie_prete();

private:
    CopiesEcran();
    void recevoir(Cle cle, QImage image);

    struct Entree {
        QPixmap copie;
        qint64 vue_ms = 0;
    };
    QHash<Cle, Entree> entrees_;
    QSet<Cle> attendues_;
    QThreadPool pool_;
    QTimer purge_;
    QElapsedTimer horloge_;
};
