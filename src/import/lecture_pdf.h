#pragma once

#include "import/workers.h"

#include <QImage>
#include <QRect>
#include <QString>

/// PDF pages as images: every page at one resolution for the whole document.
namespace lecture_pdf {

/// The two-line message of a PDF that opened but none of whose pages could
/// be rendered (memory, size): the advice to lower the resolution.
QString message_echec();
/// The two-line message of a PDF that could not be rendered, then `cause`.
QString message_echec(const QString &cause);

/// Every page, in order, at the configured resolution lowered by the document
/// guard: originals rendered (opaque RGB32) when first needed, from the
/// document's bytes read once here. With `rogner`, every page is rendered now
/// and cut to its content, the part kept noted in its provenance. Throws
/// ErreurLecture when the document cannot be opened or no page rendered.
Resultat _load_pdf(const QString &chemin, bool rogner = false);

/// The part of the page to keep: its content plus a small margin, or the
/// whole page when it is too small, blank or already full.
QRect boite_rognage(const QImage &image);

/// The image cut to boite_rognage, or the same image when nothing is cut.
/// The cut image is a read-only window on the page's pixels (copied only if
/// painted on), so it keeps the whole page's memory alive.
QImage _rogner_bords_blancs(const QImage &image);

} // namespace lecture_pdf
