#include "travail_de_fond.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace travail_de_fond {

void executer(const std::function<void(const Dire &dire)> &travail, const Dire &montrer)
{
    // Texts are posted to this object: what is still queued when it goes is dropped with it.
    QObject relais;
    const Dire dire = [&relais, &montrer](const QString &texte) {
        if (montrer)
            QMetaObject::invokeMethod(&relais, [&montrer, texte] { montrer(texte); }, Qt::QueuedConnection);
    };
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
    boucle.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application quits: the work must still end first.
    fil->wait();
    QCoreApplication::sendPostedEvents(&relais, QEvent::MetaCall);
    if (echec)
        std::rethrow_exception(echec);
}

} // namespace travail_de_fond
