#pragma once

#include "output/fichier_velinor.h"

class QIODevice;

/// The layout file as a ZIP container (version 3): `mise_en_page.json` first
/// (the sheets, the distinct originals, the elements and the list of parts),
/// then the parts it names, each named by the SHA-256 of its bytes, so that
/// what several originals share is stored once:
///   originaux/<sha>.<ext>  a picture file's bytes as loaded (JPEG, PNG, WebP…)
///   images/<sha>.png       pixels without such bytes (a RAW developed, a text
///                          page, a print's cut), as a lossless PNG
///   documents/<sha>.pdf    a document's bytes, once for all its pages
///   vignettes/<sha>.jpg    an original's reduced copy (PNG when transparent)
/// Parts are stored as they are; only the manifest is deflated.
namespace conteneur_velinor {

inline constexpr int VERSION = 3;
inline const QString MANIFESTE = QStringLiteral("mise_en_page.json");
/// The longer side of an original's thumbnail, that of the reduced copy a load makes.
inline constexpr int COTE_VIGNETTE = 400;

/// Whether `entree` starts as a container does: the ZIP signature, then the manifest's name.
bool est_conteneur(QIODevice &entree);

/// Writes the container into `sortie` (a save file, seekable). Nothing is
/// decoded or encoded for an original that keeps its bytes; the others are
/// encoded as PNG, a few at a time. False with `raison` filled on failure.
bool ecrire(QIODevice &sortie, const QList<fichier_velinor::Feuille> &feuilles,
            const QList<fichier_velinor::ElementAEcrire> &elements, const fichier_velinor::Progression &progression,
            QString *raison);

/// Reads a container; throws ErreurLecture (French) when it is damaged,
/// truncated or beyond `limites`. No original is decoded: each is built from
/// its bytes as a load builds it, its thumbnail as its reduced copy.
fichier_velinor::MiseEnPage lire(QIODevice &entree, const fichier_velinor::Limites &limites,
                                 const fichier_velinor::Progression &progression);

} // namespace conteneur_velinor
