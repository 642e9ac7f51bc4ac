#pragma once

#include "output/fichier_velinor.h"

#include <QHash>
#include <QRectF>
#include <QSize>

#include <functional>

class QIODevice;

/// What a layout container holds, read and checked without building any
/// original: its manifest (`mise_en_page.json`) and the bytes of the parts it
/// lists. Everything a hostile file may claim is bounded here.
namespace manifeste_velinor {

/// One distinct original as the manifest describes it; its parts are listed ones.
struct Description {
    QString sorte;      ///< "fichier" (a picture file's bytes), "png" (pixels), "page" (a document's page)
    QSize taille;       ///< upright, pixels
    QString partie;     ///< its bytes (a page's only when cut)
    QString document;   ///< a page's document
    QString vignette;   ///< its reduced copy
    int page = 0;       ///< a page's index, from 0
    bool sur_a4 = false;
    QRectF recadrage;   ///< a cut page's part of it, in fractions; empty: whole
};

struct Contenu {
    QList<fichier_velinor::Feuille> feuilles;
    /// Every element without its original nor thumbnail yet.
    QList<fichier_velinor::ElementLu> elements;
    QList<int> rang_original;          ///< per element, its original's rank in `originaux`
    QList<Description> originaux;
    QHash<QString, QByteArray> parties; ///< every listed part's bytes, each read once
};

/// Reads the container in `entree` (open, seekable). Throws ErreurLecture in
/// French when it is damaged, truncated, or asks more than `limites` allow: a
/// part twice in the archive or in the list, one missing, of another size than
/// listed or declared, too highly compressed, an unknown name or reference.
/// `avancement(parts read, parts)` after each part.
Contenu lire(QIODevice &entree, const fichier_velinor::Limites &limites,
             const std::function<void(int, int)> &avancement = {});

} // namespace manifeste_velinor
