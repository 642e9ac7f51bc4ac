#pragma once

#include "import/workers.h"

#include <QObject>
#include <QPointer>

class QThread;

/// The only filter of the dialogs that open files: every file can be chosen.
inline const QString OPEN_FILTER = QStringLiteral("Tous les fichiers (*)");

/// One load at a time: a thread and its worker for a batch, released when
/// the batch ends. Destroying a Chargement while its batch runs interrupts
/// the batch, cancels its pending question and waits, so no thread outlives it.
class Chargement : public QObject
{
    Q_OBJECT
public:
    explicit Chargement(QObject *parent = nullptr);
    ~Chargement() override;

    bool en_cours() const { return en_cours_; }

    /// Starts a batch; false (and nothing started) while one runs.
    bool demarrer(LoadWorker::Loader loader, const QStringList &chemins);

    /// Stops the running batch: its pending question is answered as cancelled,
    /// its outside program killed, then the thread is waited for; drops its result.
    void arreter();

signals:
    /// Emitted on the interface thread when the batch has ended.
    void termine(const Lot &pages, const QStringList &erreurs);

private:
    void fin(const Lot &pages, const QStringList &erreurs);

    QPointer<QThread> thread_;
    QPointer<LoadWorker> worker_;
    bool en_cours_ = false;
};
