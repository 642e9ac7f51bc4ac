#include "travail_de_fond.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QThread>

#include <exception>
#include <new>
#include <memory>
#include <utility>

namespace travail_de_fond {
namespace {

// Clicks, keys, wheel turns and drops that come while the work runs are
// dropped, not kept for later: a key pressed while waiting must not act on
// the window once the work is done (Escape leaving it, Delete removing what
// was just saved). A window the system asks to close meanwhile stays open.
class SansSaisie : public QObject
{
public:
    SansSaisie() { QCoreApplication::instance()->installEventFilter(this); }
    ~SansSaisie() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *evenement) override
    {
        switch (evenement->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            evenement->ignore();
            return true;
        default:
            return false;
        }
    }
};

struct Retenue {
    QPointer<QObject> contexte;
    std::function<void()> livraison;
};

int travaux = 0;
QList<Retenue> retenues;

// Counts the work running; the last one to end posts the held deliveries, in
// their order, so that they run only once its caller has finished.
class Travail
{
public:
    Travail() { ++travaux; }
    ~Travail()
    {
        if (--travaux > 0)
            return;
        for (Retenue &r : std::exchange(retenues, {}))
            if (r.contexte)
                QMetaObject::invokeMethod(r.contexte, std::move(r.livraison), Qt::QueuedConnection);
    }
};

} // namespace

bool en_cours()
{
    return travaux > 0;
}

void des_que_libre(QObject *contexte, std::function<void()> livraison)
{
    if (travaux > 0)
        retenues.append({contexte, std::move(livraison)});
    else
        livraison();
}

void executer(const std::function<void(const Dire &dire)> &travail, const Dire &montrer)
{
    // Texts are posted to this object: what is still queued when it goes is dropped with it.
    QObject relais;
    const Dire dire = [&relais, &montrer](const QString &texte) {
        if (montrer)
            QMetaObject::invokeMethod(&relais, [&montrer, texte] { montrer(texte); }, Qt::QueuedConnection);
    };
    const Travail travail_en_cours;
    std::exception_ptr echec;
    // A thread of its own: the global pool's threads serve the codec's parallel encodings.
    const std::unique_ptr<QThread> fil(QThread::create([&] {
        try {
            travail(dire);
        } catch (...) {
            echec = std::current_exception();
        }
    }));
    QEventLoop boucle;
    QObject::connect(fil.get(), &QThread::finished, &boucle, &QEventLoop::quit, Qt::QueuedConnection);
    fil->start();
    // A thread the system refused (memory, or its limit on threads) would never end the loop.
    if (!fil->isRunning() && !fil->isFinished())
        throw std::bad_alloc();
    {
        const SansSaisie sans_saisie;
        boucle.exec();
    }
    // The loop also ends when the application quits: the work must still end first.
    fil->wait();
    QCoreApplication::sendPostedEvents(&relais, QEvent::MetaCall);
    if (echec)
        std::rethrow_exception(echec);
}

} // namespace travail_de_fond
