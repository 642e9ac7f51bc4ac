#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

/// Where a page image came from: the file the user chose and the page's rank in it.
struct Origine {
    QString chemin;
    int page = 1;
    int pages = 1;
    bool est_image = false;
};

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
/// Notes every non-null page numbered from 1 with the count of non-null pages.
QList<QPixmap> noter_resultat(const QList<QPixmap> &resultat, const QString &chemin);
std::optional<Origine> lire(const QPixmap &image);

/// Number of records held (for tests and diagnostics).
int taille();

} // namespace origines
