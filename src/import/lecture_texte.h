#pragma once

#include "import/workers.h"

#include <QByteArray>
#include <QString>

/// Plain text and HTML laid out on A4 pages.
namespace lecture_texte {

/// The bytes decoded as their byte-order mark says (UTF-8, UTF-16, UTF-32),
/// else as UTF-8, else Windows-1252, else ISO-8859-1 (which takes any byte,
/// so decoding never fails).
QString decoder(const QByteArray &octets);

/// The A4 pages the text will take, estimated from its paragraphs' lengths
/// in the default font, without laying it out.
int pages_estimees(const QString &texte, bool html);

/// One opaque RGB32 image per A4 page of the laid-out file, in order; `ext`
/// is ".txt" (plain text) or ".html", ".htm", ".xhtml" (set as HTML).
Resultat _load_text_doc(const QString &chemin, const QString &ext);

} // namespace lecture_texte
