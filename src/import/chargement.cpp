#include "chargement.h"

#include "import/pont.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::atomic<int> abandonnes_en_cours{0};

// A reader abandoned at a stop may still run when the program ends: the
// process then ends without running the destructors that reader may be using.
void fin_du_programme()
{
    QDeadlineTimer fin(1000);
    while (abandonnes_en_cours.load() > 0 && !fin.hasExpired())
        QThread::msleep(20);
    if (abandonnes_en_cours.load() > 0) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

} // namespace

Chargement::Chargement(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Lot>("Lot");
}

Chargement::~Chargement()
{
    arreter();
}

bool Chargement::demarrer(LoadWorker::Loader loader, const QStringList &chemins)
{
    if (en_cours_)
        return false;
    auto *thread = new QThread;
    auto *worker = new LoadWorker(std::move(loader), chemins);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &LoadWorker::run);
    lien_fin_ = connect(worker, &LoadWorker::finished, this, &Chargement::fin, Qt::QueuedConnection);
    // Quit from the load thread itself, so it ends even while the interface is busy.
    connect(worker, &LoadWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread_ = thread;
    worker_ = worker;
    en_cours_ = true;
    thread->start();
    return true;
}

void Chargement::arreter()
{
    en_cours_ = false;
    if (!thread_)
        return;
    // By its handle: the worker may be deleting itself on its own thread just now.
    disconnect(lien_fin_);
    // The interface thread never waits on a load thread that may wait on it:
    // its pending question is answered as cancelled first, its later ones fail
    // at once, and a running outside program is killed by the load thread as
    // soon as it sees the request. Only then is the thread waited for.
    thread_->requestInterruption();
    pont::annuler(thread_);
    if (thread_->wait(QDeadlineTimer(DELAI_ARRET))) {
        delete worker_.data();
        delete thread_.data();
        return;
    }
    // A reader that ignores the stop (an outside library deep in its work) is let
    // go: its worker, no longer connected here, and its thread delete themselves
    // once it returns; its loader is not called again.
    static const bool routine = [] {
        qAddPostRoutine(fin_du_programme);
        return true;
    }();
    Q_UNUSED(routine);
    ++abandonnes_en_cours;
    auto compte = std::make_shared<std::atomic<bool>>(true);
    const auto decompter = [compte] {
        if (compte->exchange(false))
            --abandonnes_en_cours;
    };
    connect(thread_.data(), &QThread::finished, thread_.data(), decompter, Qt::DirectConnection);
    if (thread_->isFinished()) // ended between the wait and the connection
        decompter();
    thread_ = nullptr;
    worker_ = nullptr;
}

int Chargement::abandonnes()
{
    return abandonnes_en_cours.load();
}

void Chargement::fin(const Lot &pages, const QStringList &erreurs)
{
    en_cours_ = false;
    emit termine(pages, erreurs);
}
