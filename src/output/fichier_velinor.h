#pragma once

#include "import/origines.h"
#include "originaux/original.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDateTime;
class QIODevice;

/// The `.velinor` layout file. Saved as a ZIP container (version 3,
/// `output/conteneur_velinor`: a manifest and the originals' own bytes); read
/// in that form and in the earlier one, one line of pure-ASCII JSON holding
/// the sheets and every element with its images as PNG in Base64 (versions 2
/// and 1), which `ecrire` still writes. Plain values only; the workshop turns
/// its scene into these and back.
namespace fichier_velinor {

/// The version `enregistrer` writes; `ecrire` writes the JSON form, version 2.
inline constexpr int VERSION_FICHIER = 3;
inline constexpr int VERSION_JSON = 2;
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

/// An element read back. Its original keeps the file's PNG and decodes it
/// when asked (`Original::image()`), so a layout of many photos costs its PNG
/// bytes in memory, not its pixels. Elements that shared an original when
/// saved share one `Original` again.
struct ElementLu {
    double x = 0;
    double y = 0;
    int w = 0;
    int h = 0;
    Original original;
    std::optional<Origine> origine;
    /// Its display thumbnail, exactly `w` × `h`, made from the pixels decoded
    /// while reading; null when the element shares an original whose first
    /// element has another size (the thumbnail is then made when it shows).
    QImage vignette;
};

struct MiseEnPage {
    QList<Feuille> feuilles; ///< only `w` and `h` are meaningful; empty for the oldest files
    QList<ElementLu> elements;
};

/// Half the machine's memory (4 GB when it cannot be known): what the PNGs
/// of a layout's originals may hold together once it is opened.
qint64 octets_originaux_par_defaut();

/// What a layout file may ask for, so that a small or damaged file cannot
/// exhaust memory. The defaults hold any layout the workshop makes; only the
/// originals' bytes depend on the machine, since they stay in memory.
struct Limites {
    double cote = 20000;                       ///< a sheet's or an element's side, points
    double position = 1e6;                     ///< how far from the origin an element lies, points
    qint64 aire_element = 36'000'000;          ///< an element's display copy, w × h
    /// All display sizes together: only a bound on the work a file may ask for, since
    /// beyond `aire_vignettes` the thumbnails are made when their elements show.
    qint64 aire_elements = 100'000LL * 36'000'000;
    /// Thumbnails made while reading, w × h together (about 400 MB); the others wait
    /// for their elements to show, as a document's pages do after a load.
    qint64 aire_vignettes = 100'000'000;
    /// A sheet or an element read costs a few hundred bytes: the counts only stop
    /// a file from asking for unbounded work, far beyond any album or long PDF
    /// the Atelier can hold (a 1000-page PDF spread one page a sheet must reopen).
    int feuilles = 100'000;
    int elements = 100'000;
    /// One original image, as its PNG header declares: what one decoding
    /// costs (the readers' own limit, so every original they make fits).
    qint64 pixels_original = 256'000'000;
    /// The distinct originals' PNG bytes together: what the opened layout keeps.
    qint64 octets_originaux = octets_originaux_par_defaut();
    qsizetype valeur = 256 * 1024;             ///< the text of a value read whole (numbers, provenance…)
    int profondeur = 64;                       ///< nesting of objects and arrays
    /// A container's own bounds: entries in its directory, its manifest's bytes,
    /// and how far a deflated entry may unfold (its size over its stored size).
    qint64 entrees = 500'000;
    qint64 manifeste = 256LL << 20;
    qint64 taux = 200;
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

/// The name a save proposes: "Velinor 2026-03-14 09h05.velinor", as the PDF's.
QString nom_propose(const QDateTime &quand);

/// The chosen path with ".velinor" appended unless it already ends with it (case counts).
QString avec_extension(const QString &chemin);

/// A double written as the shortest text that reads back the same, always with a
/// decimal point or an exponent ("12.0", "0.5", "1e-05").
std::string reel(double valeur);

/// A JSON string literal in pure ASCII (\u escapes, surrogate pairs beyond the BMP).
std::string texte_ascii(const QString &texte);

/// Streams the layout into `sortie` in the JSON form (version 2); PNG encoding runs in parallel, a few images at a time.
/// An image shared by several elements (the same thumbnail, the same original)
/// is encoded once and its text written for each of them; each original is
/// decoded, encoded and let go, a few at a time, without entering the
/// originals' cache: a save holds the originals in flight, never all of them.
/// Returns false when the device refuses a write.
bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements,
            const Progression &progression = {});

/// "L'enregistrement de « chemin » a échoué :" and the reason on the next line.
QString message_d_echec(const QString &chemin, const QString &raison);

/// Writes the layout to `chemin` as a container (version 3) through a save
/// file, so a failure never damages an existing file. On failure, whatever it is (a refused write, memory
/// running short inside an encoding), returns false and fills `erreur` in French.
bool enregistrer(const QString &chemin, const QList<Feuille> &feuilles,
                 const QList<ElementAEcrire> &elements, QString *erreur = nullptr,
                 const Progression &progression = {});

/// Reads a layout of any version (a container by its signature and manifest's
/// name, `conteneur_velinor::lire`; JSON otherwise); throws ErreurLecture with
/// a French message when the file is not a readable layout (not JSON, an item lacking a member, bad Base64 or
/// PNG, beyond `limites`, or more than memory allows). A UTF-8 byte-order mark
/// is accepted. Elements whose originals are the same PNG with the same
/// provenance share one original. Each PNG is decoded once while reading, a
/// few at a time, to check it and make its first element's thumbnail, and
/// let go: what is kept is the PNG itself.
MiseEnPage lire(const QString &chemin, const Limites &limites = {}, const Progression &progression = {});
MiseEnPage lire(QIODevice &entree, const Limites &limites = {}, const Progression &progression = {});
/// The JSON form alone (versions 2 and 1), as `lire` reads it.
MiseEnPage lire_json(QIODevice &entree, const Limites &limites = {}, const Progression &progression = {});

} // namespace fichier_velinor
