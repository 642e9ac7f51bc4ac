#pragma once

#include "import/workers.h"

#include <QString>
#include <QStringList>

/// PostScript and EPS files: Ghostscript turns them into a PDF, whose pages
/// are then read like any other PDF's.
namespace lecture_postscript {

/// Time given to Ghostscript for one file, in milliseconds.
inline constexpr int DELAI_GHOSTSCRIPT = 120000;

/// Ghostscript's console program found on the search path; "" when absent.
QString chemin_ghostscript();

/// Whether the file is Encapsulated PostScript: by its extension, or by its
/// header ("%!PS-Adobe-3.0 EPSF-3.0", or the binary header of a DOS EPS).
bool est_eps(const QString &ext, const QByteArray &entete);

/// Ghostscript's arguments to write `entree` as the PDF `sortie`: safe mode,
/// no prompt, and for an EPS its bounding box as the page.
QStringList arguments(const QString &entree, const QString &sortie, bool eps);

/// The file's pages as page images. Throws ErreurLecture (Ghostscript
/// absent, the file refused), pont::Annulation when the batch is stopped.
Resultat _load_postscript(const QString &chemin, const QString &ext);

} // namespace lecture_postscript
