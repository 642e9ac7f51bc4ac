#pragma once

#include "import/origines.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <string>

class QIODevice;

/// The `.velinor` layout file: one line of pure-ASCII JSON holding the
/// sheets and every element with its images as PNG in Base64. Plain values
/// only; the workshop turns its scene into these and back.
namespace fichier_velinor {

inline constexpr int VERSION_FICHIER = 2;
inline const QString FILTRE = QStringLiteral("Velinor (*.velinor)");

struct Feuille {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

/// An element to write: `vignette` is its display thumbnail (its size gives `w` and `h`).
struct ElementAEcrire {
    double x = 0;
    double y = 0;
    QImage vignette;
    QImage original;
    std::optional<Origine> origine;
};

/// An element read back; the display thumbnail is made again from `original`.
struct ElementLu {
    double x = 0;
    double y = 0;
    int w = 0;
    int h = 0;
    QImage original;
    std::optional<Origine> origine;
};

struct MiseEnPage {
    QList<Feuille> feuilles; ///< only `w` and `h` are meaningful; empty for the oldest files
    QList<ElementLu> elements;
};

/// The chosen path with ".velinor" appended unless it already ends with it (case counts).
QString avec_extension(const QString &chemin);

/// A double written as the shortest text that reads back the same, always with a
/// decimal point or an exponent ("12.0", "0.5", "1e-05").
std::string reel(double valeur);

/// A JSON string literal in pure ASCII (\u escapes, surrogate pairs beyond the BMP).
std::string texte_ascii(const QString &texte);

/// Streams the layout into `sortie`; PNG encoding runs in parallel, a few images at a time.
/// Returns false when the device refuses a write.
bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements);

/// Writes the layout to `chemin` through a save file, so a failure never
/// damages an existing file. On failure returns false and fills `erreur` in French.
bool enregistrer(const QString &chemin, const QList<Feuille> &feuilles,
                 const QList<ElementAEcrire> &elements, QString *erreur = nullptr);

/// Reads a layout; throws ErreurLecture with a French message when the file
/// is not a readable layout (not JSON, an item lacking a member, bad Base64 or PNG).
MiseEnPage lire(const QString &chemin);

} // namespace fichier_velinor
