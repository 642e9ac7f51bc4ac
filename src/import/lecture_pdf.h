#pragma once

#include "import/workers.h"

#include <QImage>
#include <QRect>
#include <QString>

/// PDF pages as images: every page rendered at one resolution for the whole document.
namespace lecture_pdf {

/// The two-line message of a PDF that opened but none of whose pages could
/// be rendered (memory, size): the advice to lower the resolution.
QString message_echec();
/// The two-line message of a PDF that could not be rendered, then `cause`.
QString message_echec(const QString &cause);

/// Every page that rendered, in order, as opaque RGB32 images at the
/// configured resolution lowered by the document guard; each page cut to its
/// content when `rogner` is set. Throws ErreurLecture when no page rendered.
Resultat _load_pdf(const QString &chemin, bool rogner = false);

/// The part of the page to keep: its content plus a small margin, or the
/// whole page when it is too small, blank or already full.
QRect boite_rognage(const QImage &image);

/// The image cut to boite_rognage, or the same image when nothing is cut.
/// The cut image is a read-only window on the page's pixels (copied only if
/// painted on), so it keeps the whole page's memory alive.
QImage _rogner_bords_blancs(const QImage &image);

} // namespace lecture_pdf
