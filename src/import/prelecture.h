#pragma once

#include "originaux/original.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// Photos of a batch read ahead: while the load thread works on one file,
/// helper threads read the next JPEGs, take their digest and decode their
/// reduced copies, so that both cores decode. Only this pure work moves: the
/// load thread still takes every file in order, asks every question and
/// stops where it stops; what it finds read ahead it takes, what it does not
/// it reads itself the same way.
namespace prelecture {

/// A JPEG as the loader keeps it: its original (its bytes with a reduced
/// copy), and the digest of those very bytes with the file's size and date
/// taken before they were read.
struct Photo {
    Original original; ///< null when the reduced decoding failed (Qt's reading then tells why)
    QByteArray empreinte;
    qint64 octets = -1;
    qint64 modifie_ms = -1;
    bool abimee = false; ///< the decoder met damage: the unreadable part comes out grey
};

/// Reads a photo file now: nothing when it is not a JPEG by name and content
/// or cannot be read (the usual path then reads it and says why).
std::optional<Photo> lire_photo(const QString &chemin);

/// The read-ahead of one batch, on the load thread that runs it; its helpers
/// stop and are joined when it is destroyed.
class Avance
{
public:
    explicit Avance(const QStringList &chemins);
    ~Avance();
    /// The load thread starts on the file of rank `rang` of the list.
    void arriver(int rang);

    struct Etat;

private:
    std::shared_ptr<Etat> etat_;
    Etat *precedent_;
    Q_DISABLE_COPY(Avance)
};

/// The photo `chemin`, when the batch running on this thread is on it and it
/// is a JPEG: read ahead, or read now (work on the next ones taken up while a
/// helper finishes it). Several calls for one file give the same photo.
std::optional<Photo> photo_du_lot(const QString &chemin);

/// Photos read by a helper thread since the program started (for tests).
int lues_par_les_aides();

} // namespace prelecture
