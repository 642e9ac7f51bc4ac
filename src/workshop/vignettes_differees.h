#pragma once

#include "originaux/original.h"

#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QThreadPool>

class ResizablePixmapItem;

/// Display thumbnails of originals that have no cheap reduced copy (a PDF
/// page not rendered yet): made on a worker thread when an element first
/// shows, and handed to every element waiting for the same one. The job holds
/// the original's handle and knows no element; an element that dies stops
/// waiting. Lives on the interface thread.
class VignettesDifferees : public QObject
{
    Q_OBJECT
public:
    using Cle = QPair<qint64, QPair<int, int>>; ///< (the original's key, thumbnail size)

    static VignettesDifferees &instance();

    /// `element` waits for the thumbnail of `original` at `taille`; made once
    /// for all who wait for it. Its `recevoir_vignette` is called on arrival.
    void demander(ResizablePixmapItem *element, const Original &original, const QSize &taille);
    /// `element` no longer waits (it is destroyed, or got its thumbnail otherwise).
    void oublier(ResizablePixmapItem *element);
    /// The same, if the instance still exists (an element destroyed late).
    static void lacher(ResizablePixmapItem *element);

    /// White paper of `taille`, shared by every element of that size that waits.
    static QPixmap papier(const QSize &taille);

    int en_cours() const { return int(attendues_.size()); }
    /// Waits for every job and hands its thumbnail over (tests and benchmark).
    void attendre();

    ~VignettesDifferees() override;

private:
    VignettesDifferees();
    void recevoir(Cle cle, QImage image);

    QMultiHash<Cle, ResizablePixmapItem *> attente_;
    QHash<ResizablePixmapItem *, Cle> par_element_;
    QSet<Cle> attendues_;
    QThreadPool pool_;
};
