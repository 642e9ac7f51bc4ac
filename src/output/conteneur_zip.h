#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;
struct zip;

/// ZIP containers over Qt devices: written by our own streaming writer into a
/// save file (nothing ever goes to another file, so a failure leaves the previous
/// one untouched), read through libzip with bounds on everything a hostile
/// archive may claim.
namespace conteneur_zip {

/// What a container may ask of its reader.
struct Bornes {
    qint64 entrees = 500'000;     ///< entries in its directory
    /// A deflated entry may unfold to at most this many times its stored size
    /// (beyond the first megabyte): deflate reaches about 1000, text about 10.
    qint64 taux = 200;
};

/// Writes an archive into `sortie` (open for writing, a QSaveFile), one entry
/// after the other as it is added, each whole in one write: stored entries are
/// the caller's bytes as they are, their CRC given by the caller (computed in
/// parallel with their digests); deflated ones are compressed here. ZIP64
/// records are written where sizes, offsets or counts need them. libzip's own
/// writer goes through an 8 KB buffer and a CRC of its own, twice as slow on
/// the gigabyte of an album.
class Ecriture
{
public:
    explicit Ecriture(QIODevice &sortie) : sortie_(sortie) {}

    /// Stored as they are; `crc` is their CRC-32.
    bool ajouter(const QString &nom, const QByteArray &octets, quint32 crc);
    /// Deflated.
    bool ajouter_comprime(const QString &nom, const QByteArray &octets);
    /// Writes the central directory and the end records.
    bool fermer();
    QString erreur() const { return erreur_; }

    /// The CRC-32 of `octets` (zlib's).
    static quint32 crc32(const QByteArray &octets);

private:
    struct Entree {
        QByteArray nom;
        quint32 crc = 0;
        quint16 methode = 0;
        quint64 taille = 0;
        quint64 taille_comprimee = 0;
        quint64 position = 0;
    };
    bool ecrire(const QByteArray &octets);
    bool entree(Entree e, const QByteArray &donnees);

    QIODevice &sortie_;
    QList<Entree> entrees_;
    quint64 position_ = 0;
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
    /// With `crc`, a stored entry is read as it lies, its CRC left to the caller
    /// (who checks many at once, in parallel) and given there; a deflated one is
    /// checked here and `crc` left empty.
    QByteArray lire(const QString &nom, qint64 maximum, std::optional<quint32> *crc = nullptr) const;
    int nombre() const { return int(index_.size()); }

    struct Etat;

private:
    zip *archive_ = nullptr;
    Etat *etat_ = nullptr;
    Bornes bornes_;
    QHash<QString, qint64> index_;
};

} // namespace conteneur_zip
