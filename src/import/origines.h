#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "originaux/origine.h"

/// Provenance registry: pixmap cache key → record, in order of first
/// insertion, at most MAX_ENTREES records. Keeps no image alive. Thread-safe.
namespace origines {

inline constexpr int MAX_ENTREES = 2000;


/// The 32 extensions of picture files, lower case with the dot.
const QStringList &EXTENSIONS_IMAGE();

/// The part of the file name from its last dot, lower case; "" without a dot.
QString extension(const QString &chemin);

bool est_image(const QString &chemin);
void noter(const QPixmap &image, const QString &chemin, int page = 1, int pages = 1);
/// Notes a whole record (`est_image` is worked out again from its path).
void noter(const QPixmap &image, Origine fiche);
/// Digest of bytes as kept in `Origine::empreinte`.
QByteArray empreinte(const QByteArray &octets);
/// The same digest taken piece by piece (while the bytes are still in the
/// processor's cache, as they are read).
class Empreinte
{
public:
    Empreinte();
    ~Empreinte();
    void ajouter(const char *octets, qint64 n);
    /// The digest of everything added; empty when it could not be taken.
    QByteArray resultat();

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
    Q_DISABLE_COPY(Empreinte)
};
/// Digest of a file's bytes, read in blocks; empty when it cannot be read.
QByteArray empreinte_fichier(const QString &chemin);
/// `fiche` with the digest of the bytes its file holds now.
Origine avec_empreinte(Origine fiche);
/// True for a file that output may draw from itself (a PDF, a JPEG): only
/// those are worth a digest.
bool source_reprise(const QString &chemin);

/// The digest of the bytes a reader reads: built before the reader runs,
/// `confirmer` after it; the digest is kept only when the file kept its size
/// and date meanwhile, so it names the very bytes the pages came from.
class PriseEmpreinte
{
public:
    explicit PriseEmpreinte(const QString &chemin);
    QByteArray confirmer() const;

private:
    QString chemin_;
    qint64 octets_ = -1;
    qint64 modifie_ms_ = -1;
    QByteArray empreinte_;
};
/// Notes every non-null page numbered from 1 with the count of non-null pages.
QList<QPixmap> noter_resultat(const QList<QPixmap> &resultat, const QString &chemin);
std::optional<Origine> lire(const QPixmap &image);

/// Number of records held (for tests and diagnostics).
int taille();

} // namespace origines
