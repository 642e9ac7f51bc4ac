#pragma once

#include "import/erreurs.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

/// How a reader ended when its thread was asked to stop while it ran.
struct Arret {
    bool fini = false;    ///< the thread ended within a minute
    qint64 ms = 0;        ///< from the request to the end of the thread
    QString message;      ///< what the reader failed with, "" when it returned
};

/// Runs `lire` on a thread of its own and asks that thread to stop at once.
inline Arret arreter_pendant(const std::function<void()> &lire)
{
    Arret arret;
    std::unique_ptr<QThread> fil(QThread::create([&] {
        try {
            lire();
        } catch (const ErreurLecture &e) {
            arret.message = e.message();
        }
    }));
    fil->start();
    QElapsedTimer montre;
    montre.start();
    fil->requestInterruption();
    arret.fini = fil->wait(60000);
    arret.ms = montre.elapsed();
    return arret;
}
