#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

/// Hands a received print to the Velinor window already open, over a local socket
/// that only this user may reach: a socket in the user's runtime folder on Linux, a
/// named pipe on Windows.
///
/// One request per connection: a line of JSON {"remise": 1, "limite": ms since the
/// epoch, "chemin": path}; the answer is "ok\n" once the window has queued the path,
/// "non\n" otherwise. The sender gives up at `limite` and opens its own window; the
/// window takes nothing it could no longer answer in time, so a print is shown at least
/// once, and twice only if an answer takes longer than `MARGE_MS` to travel.
namespace remise {

/// How long the sender waits for the answer, in all.
inline constexpr int DELAI_MS = 5000;
/// The window answers only while at least this much of the sender's patience is left.
inline constexpr int MARGE_MS = 1000;
/// A request longer than this is no request of ours.
inline constexpr qint64 TAILLE_MAX = 64 * 1024;

/// Where the open window listens: "velinor/remise" in the user's runtime folder (the
/// folder made owner-only and checked), or the user's own pipe name on Windows. Empty
/// when no safe place exists.
QString adresse();

/// Hands `chemin` to the window listening at `adresse`; true only once it has
/// answered that the print is queued. False when nobody listens, the window refused,
/// or no answer came within `delai_ms`.
bool remettre(const QString &adresse, const QString &chemin, int delai_ms = DELAI_MS);

/// At start-up: when the settings ask for received prints to join the open window and
/// `fichiers` is one received print, hands it over. True when the window took it (this
/// process then has nothing more to do).
bool remettre_impression(const QStringList &fichiers);

/// The listening side: takes requests and hands each path to `accueil`, which queues
/// it and says whether it did; the answer follows.
class Guichet : public QObject
{
    Q_OBJECT
public:
    using Accueil = std::function<bool(const QString &chemin)>;

    explicit Guichet(Accueil accueil, QObject *parent = nullptr);
    ~Guichet() override;

    /// Listens at `adresse`, replacing a socket that nobody serves any more; false when
    /// another window already listens there or the address cannot be taken.
    bool ecouter(const QString &adresse);
    bool ecoute() const;
    /// Stops listening; the socket goes.
    void fermer();

private:
    void nouvelle_connexion();
    void lire(QLocalSocket *socket);

    Accueil accueil_;
    QLocalServer *serveur_ = nullptr;
};

} // namespace remise
