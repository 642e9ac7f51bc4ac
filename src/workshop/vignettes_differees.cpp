#include "vignettes_differees.h"

#include "workshop/resizable_pixmap_item.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThread>

#include <algorithm>

namespace {

QPointer<VignettesDifferees> &courante()
{
    static QPointer<VignettesDifferees> instance;
    return instance;
}

VignettesDifferees::Cle cle_de(const Original &original, const QSize &taille)
{
    return {original.cle(), {taille.width(), taille.height()}};
}

} // namespace

VignettesDifferees::VignettesDifferees() : QObject(QCoreApplication::instance())
{
    // One core stays free for the interface.
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

VignettesDifferees::~VignettesDifferees()
{
    pool_.clear();
    pool_.waitForDone();
}

VignettesDifferees &VignettesDifferees::instance()
{
    QPointer<VignettesDifferees> &v = courante();
    if (!v)
        v = new VignettesDifferees;
    return *v;
}

QPixmap VignettesDifferees::papier(const QSize &taille)
{
    // Pages of a document mostly share one size: one sheet of paper each.
    static QHash<QPair<int, int>, QPixmap> feuilles;
    const QPair<int, int> cle{taille.width(), taille.height()};
    if (const auto it = feuilles.constFind(cle); it != feuilles.cend())
        return *it;
    if (feuilles.size() >= 64) {
        for (auto it = feuilles.begin(); it != feuilles.end();)
            it = it->isDetached() ? feuilles.erase(it) : std::next(it);
    }
    QPixmap feuille(taille);
    feuille.fill(Qt::white);
    feuilles.insert(cle, feuille);
    return feuille;
}

void VignettesDifferees::demander(ResizablePixmapItem *element, const Original &original, const QSize &taille)
{
    if (original.isNull() || taille.isEmpty())
        return;
    const Cle cle = cle_de(original, taille);
    if (par_element_.value(element) == cle && par_element_.contains(element))
        return;
    oublier(element);
    attente_.insert(cle, element);
    par_element_.insert(element, cle);
    if (attendues_.contains(cle))
        return;
    attendues_.insert(cle);
    // The last asked goes first: a view paints from the bottom of the pile up,
    // so the element on top, the one seen whole, is asked for last.
    static int rang = 0;
    pool_.start(QRunnable::create([this, cle, original, taille] {
        // The interface thread goes first whenever both want the same core.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        QImage image = original.reduite(taille);
        QMetaObject::invokeMethod(
            this, [this, cle, image = std::move(image)]() mutable { recevoir(cle, std::move(image)); },
            Qt::QueuedConnection);
    }), ++rang);
}

void VignettesDifferees::oublier(ResizablePixmapItem *element)
{
    const auto it = par_element_.constFind(element);
    if (it == par_element_.cend())
        return;
    attente_.remove(*it, element);
    par_element_.erase(it);
}

void VignettesDifferees::lacher(ResizablePixmapItem *element)
{
    if (VignettesDifferees *v = courante())
        v->oublier(element);
}

void VignettesDifferees::recevoir(Cle cle, QImage image)
{
    attendues_.remove(cle);
    const QList<ResizablePixmapItem *> elements = attente_.values(cle);
    attente_.remove(cle);
    for (ResizablePixmapItem *element : elements)
        par_element_.remove(element);
    const QPixmap vignette = QPixmap::fromImage(std::move(image));
    for (ResizablePixmapItem *element : elements)
        element->recevoir_vignette(vignette);
}

void VignettesDifferees::attendre()
{
    while (!attendues_.isEmpty()) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}
