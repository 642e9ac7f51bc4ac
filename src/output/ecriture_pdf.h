#pragma once

#include "import/origines.h"

#include <QList>
#include <QPixmap>

#include "originaux/original.h"
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

/// Velinor's own PDF writer: one page per sheet, each element drawn from the
/// bytes the user loaded, kept in memory with its original (a JPEG's own bytes,
/// a PDF page as vectors, a converted document's pages from the PDF made for
/// them), from its original image otherwise. No source file is read here.
namespace ecriture_pdf {

/// One element on its page.
struct Element {
    /// Place and size on the page, points, origin at the top-left corner.
    QRectF place;
    /// The original the workshop draws: passed on as its kept bytes
    /// (`Original::passage`) when it has them, decoded only if it must be.
    Original original;
    /// Pixel size of the image as shown (the original's).
    QSize pixels;
    /// Where the image came from: a photograph's file goes as JPEG when it must
    /// be drawn from its pixels, anything else losslessly.
    std::optional<Origine> origine;
};

/// One sheet: its size in points and its elements from the bottom up. Whatever
/// lies outside the page is cut off at its edge.
struct Page {
    QSizeF taille;
    QList<Element> elements;
};

/// How each element went in, for tests and figures.
struct Bilan {
    int jpeg_intacts = 0;   ///< elements drawn from a photo's own JPEG bytes
    int pages_pdf = 0;      ///< elements drawn from a PDF page, as vectors
    int images = 0;         ///< elements drawn from their original image
};

/// Called on the writing thread as each page is laid out: pages done, pages in all.
using Progression = std::function<void(int faites, int total)>;

/// Writes `pages` into `chemin` through a temporary file beside it, moved into
/// place once complete. False, with `erreur` filled, when nothing was written.
bool ecrire(const QString &chemin, const QList<Page> &pages, QString *erreur, Bilan *bilan = nullptr,
            const Progression &progression = {});

/// True for a picture file whose pixels came from a lossy photograph (JPEG
/// output for its original image), false for drawings and lossless pictures.
bool est_photo(const Origine &origine);

} // namespace ecriture_pdf
