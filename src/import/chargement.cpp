#include "chargement.h"

#include "import/pont.h"

#include <QThread>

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
    connect(worker, &LoadWorker::finished, this, &Chargement::fin, Qt::QueuedConnection);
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
    if (worker_)
        disconnect(worker_, nullptr, this, nullptr);
    // The interface thread never waits on a load thread that may wait on it:
    // its pending question is answered as cancelled first, its later ones fail
    // at once, and a running outside program is killed by the load thread as
    // soon as it sees the request. Only then is the thread waited for.
    thread_->requestInterruption();
    pont::annuler(thread_);
    thread_->wait();
    delete worker_.data();
    delete thread_.data();
}

void Chargement::fin(const Lot &pages, const QStringList &erreurs)
{
    en_cours_ = false;
    emit termine(pages, erreurs);
}
