#pragma once

#include "import/origines.h"
#include "originaux/original.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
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

/// An element to write: `vignette` is its display thumbnail (its size gives
/// `w` and `h`); the original's pixels are asked for only while it is encoded.
struct ElementAEcrire {
    double x = 0;
    double y = 0;
    QImage vignette;
    Original original;
    std::optional<Origine> origine;
    /// The thumbnail's size when it is not made yet (`vignette` null): it is
    /// then made from the original while writing, off the interface thread.
    QSize vignette_a_faire;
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

/// What a layout file may ask for, so that a small or damaged file cannot
/// exhaust memory. The defaults hold any layout the workshop makes.
struct Limites {
    double cote = 20000;                       ///< a sheet's or an element's side, points
    double position = 1e6;                     ///< how far from the origin an element lies, points
    qint64 aire_element = 36'000'000;          ///< an element's display copy, w × h
    qint64 aire_elements = 400'000'000;        ///< all display copies together
    int feuilles = 1000;
    int elements = 10000;
    qint64 pixels_original = 256'000'000;      ///< one original image, as its PNG header declares
    qint64 pixels_originaux = 1'500'000'000;   ///< the distinct originals together
    qsizetype valeur = 256 * 1024;             ///< the text of a value read whole (numbers, provenance…)
    int profondeur = 64;                       ///< nesting of objects and arrays
};

/// How far a save or an opening has gone. Opening cannot know the number of
/// images before the end of the file, so it tells the share of the file read.
struct Avancement {
    int images = 0;    ///< images written, or decoded
    int total = 0;     ///< images to write; 0 when unknown (opening)
    double part = 0;   ///< share of the work done, 0 to 1
};

/// Called on the thread that saves or reads, after each image and at the end.
using Progression = std::function<void(const Avancement &)>;

/// The chosen path with ".velinor" appended unless it already ends with it (case counts).
QString avec_extension(const QString &chemin);

/// A double written as the shortest text that reads back the same, always with a
/// decimal point or an exponent ("12.0", "0.5", "1e-05").
std::string reel(double valeur);

/// A JSON string literal in pure ASCII (\u escapes, surrogate pairs beyond the BMP).
std::string texte_ascii(const QString &texte);

/// Streams the layout into `sortie`; PNG encoding runs in parallel, a few images at a time.
/// An image shared by several elements (the same thumbnail, the same original)
/// is encoded once and its text written for each of them; each original is
/// decoded, encoded and let go, a few at a time. Returns false when the device refuses a write.
bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements,
            const Progression &progression = {});

/// "L'enregistrement de « chemin » a échoué :" and the reason on the next line.
QString message_d_echec(const QString &chemin, const QString &raison);

/// Writes the layout to `chemin` through a save file, so a failure never
/// damages an existing file. On failure, whatever it is (a refused write, memory
/// running short inside an encoding), returns false and fills `erreur` in French.
bool enregistrer(const QString &chemin, const QList<Feuille> &feuilles,
                 const QList<ElementAEcrire> &elements, QString *erreur = nullptr,
                 const Progression &progression = {});

/// Reads a layout; throws ErreurLecture with a French message when the file
/// is not a readable layout (not JSON, an item lacking a member, bad Base64 or
/// PNG, beyond `limites`, or more than memory allows). A UTF-8 byte-order mark
/// is accepted. Elements whose originals are the same PNG with the same
/// provenance share one image.
MiseEnPage lire(const QString &chemin, const Limites &limites = {}, const Progression &progression = {});
MiseEnPage lire(QIODevice &entree, const Limites &limites = {}, const Progression &progression = {});

} // namespace fichier_velinor
