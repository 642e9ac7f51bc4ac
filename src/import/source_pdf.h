#pragma once

#include "originaux/original.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QPdfDocument;

/// PDF pages rendered when first needed, from the document's bytes kept in memory.
namespace source_pdf {

/// The size the engine gives a page whose MediaBox has no area: US Letter.
inline constexpr QSizeF LETTRE_PT(612, 792);

/// A document as it was read: its bytes, shared by all its pages, so that a
/// file changed or deleted afterwards never changes them; its password, if
/// one was given, kept in memory only.
struct Document {
    QByteArray octets;
    QString mot_de_passe;
};

/// Page `index` of `document` (from 0) as an original of `taille` pixels,
/// rendered when its pixels are asked for; `sur_a4`: a page without a usable
/// size, drawn on A4. Nothing is rendered here. Its passage into a PDF is the
/// document's bytes with the page's index. `apercu`: a reduced copy already
/// at hand (a reopened layout's thumbnail), which spares the first rendering.
Original page(std::shared_ptr<const Document> document, int index, const QSize &taille, bool sur_a4,
              QImage apercu = {});

/// Page `index` drawn at `taille` as the engine gives it (transparent paper);
/// a page without a size is drawn on A4, the engine laying it on Letter from
/// the same origin (bottom left). For a document already open.
QImage rendre(QPdfDocument &document, int index, const QSize &taille, bool sur_a4);

/// The same page from the document's bytes, opened for this call on the
/// calling thread, flattened on white (RGB32). Null when it cannot be rendered.
QImage rendre(const Document &document, int index, const QSize &taille, bool sur_a4);

} // namespace source_pdf
