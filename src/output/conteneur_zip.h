#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

class QIODevice;
struct zip;

/// ZIP containers through libzip, over a Qt device: written into a save file
/// (nothing ever goes to another file, so a failure leaves the previous one
/// untouched), read with bounds on everything a hostile archive may claim.
namespace conteneur_zip {

/// What a container may ask of its reader.
struct Bornes {
    qint64 entrees = 500'000;     ///< entries in its directory
    /// A deflated entry may unfold to at most this many times its stored size
    /// (beyond the first megabyte): deflate reaches about 1000, text about 10.
    qint64 taux = 200;
};

/// Writes an archive into `sortie` (open for writing and seekable, a
/// QSaveFile): entries are added as buffers the caller keeps alive until
/// `fermer`, which writes everything in the order added.
class Ecriture
{
public:
    explicit Ecriture(QIODevice &sortie);
    ~Ecriture();
    Ecriture(const Ecriture &) = delete;
    Ecriture &operator=(const Ecriture &) = delete;

    /// Stored as it is (`comprimer` false: already compressed data), or deflated.
    /// False when libzip refuses it (the reason goes to `erreur()`).
    bool ajouter(const QString &nom, const QByteArray &octets, bool comprimer);
    /// Writes the archive; `avancement` gets the share written, 0 to 1, on this thread.
    bool fermer(const std::function<void(double)> &avancement = {});
    QString erreur() const { return erreur_; }

    struct Etat;

private:
    zip *archive_ = nullptr;
    Etat *etat_ = nullptr;
    QString erreur_;
};

/// Reads an archive from `entree` (open, seekable). Throws ErreurLecture with
/// a French message when it is not a sound ZIP: no directory, a directory
/// inconsistent with its entries, too many entries, a name twice.
class Lecture
{
public:
    Lecture(QIODevice &entree, const Bornes &bornes = {});
    ~Lecture();
    Lecture(const Lecture &) = delete;
    Lecture &operator=(const Lecture &) = delete;

    bool contient(const QString &nom) const { return index_.contains(nom); }
    /// The size its directory declares (-1 when absent); not to be trusted alone.
    qint64 taille_declaree(const QString &nom) const;
    /// The entry's bytes, refused (ErreurLecture) when absent, encrypted, of a
    /// method other than stored or deflated, declared larger than `maximum`,
    /// too highly compressed, or not giving exactly its declared size and CRC.
    QByteArray lire(const QString &nom, qint64 maximum) const;
    int nombre() const { return int(index_.size()); }

    struct Etat;

private:
    zip *archive_ = nullptr;
    Etat *etat_ = nullptr;
    Bornes bornes_;
    QHash<QString, qint64> index_;
};

} // namespace conteneur_zip
