#pragma once

#include "import/workers.h"

#include <QObject>
#include <QPointer>

class QThread;

/// The only filter of the dialogs that open files: every file can be chosen.
inline const QString OPEN_FILTER = QStringLiteral("Tous les fichiers (*)");

/// One load at a time: a thread and its worker for a batch, released when
/// the batch ends. Destroying a Chargement while its batch runs stops it.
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
    /// its outside program killed, then the thread is waited for, at most
    /// DELAI_ARRET ms; drops its result. A reader that does not return in time
    /// is left to end on its own: its thread and worker delete themselves then,
    /// and nothing of theirs reaches this object. Should the program end before
    /// it, the process ends without waiting for it.
    void arreter();

    static constexpr int DELAI_ARRET = 3000;

    /// Load threads abandoned by `arreter` and still running.
    static int abandonnes();

signals:
    /// Emitted on the interface thread when the batch has ended.
    void termine(const Lot &pages, const QStringList &erreurs);

private:
    void fin(const Lot &pages, const QStringList &erreurs);

    QPointer<QThread> thread_;
    QPointer<LoadWorker> worker_;
    QMetaObject::Connection lien_fin_;
    bool en_cours_ = false;
};
