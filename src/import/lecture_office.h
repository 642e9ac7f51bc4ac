#pragma once

#include "import/workers.h"

#include <QString>

#include <optional>

/// Word-processor, spreadsheet and presentation files, laid out again as PDF
/// by Microsoft Office (COM automation, Windows) or LibreOffice, then
/// rendered like any PDF.
namespace lecture_office {

/// The file's pages through the first office suite that converts it; asks at
/// most once where a suite is, then offers to designate one by hand.
Resultat _load_office(const QString &chemin, const QString &ext);

/// Converts with converter `cle` found at `exe`. Throws ErreurLecture.
Resultat _convertir_office(const QString &chemin, const QString &ext, const QString &cle, const QString &exe);

/// A regular file named `nom` (any case) in Word's folder. Throws when the folder is missing.
std::optional<QString> _sibling_exe(const QString &word_exe, const QString &nom);

/// Returns once `chemin` exists and its first 4 bytes can be read; throws after `delai` seconds.
void _wait_for_file(const QString &chemin, double delai = 5.0);

/// `_wait_for_file`, then the PDF's pages without cropping.
Resultat _office_pdf_to_pixmap(const QString &pdf);

/// Likely an office document: a ZIP or OLE header, or more than 95 % of
/// readable text and no zero byte in the first 4096 bytes.
bool _ressemble_a_un_document(const QString &chemin);

Resultat _load_via_msword(const QString &chemin, const QString &word_exe);
Resultat _load_via_msexcel(const QString &chemin, const QString &excel_exe);
Resultat _load_via_mspowerpoint(const QString &chemin, const QString &ppt_exe);
/// LibreOffice's import option for a CSV file whose first bytes are `debut`:
/// "--infilter=CSV:<separator>,34,<charset>,1" with the separator found in
/// the first lines (semicolon, comma or tab, as character codes), quotes as
/// text delimiters, and UTF-8 (76) when the bytes are valid UTF-8, else
/// Windows-1252 (1).
QString _filtre_csv(const QByteArray &debut);

/// LibreOffice at `soffice`, or the one the registry finds when empty.
Resultat _load_via_libreoffice(const QString &chemin, const QString &soffice = {});

} // namespace lecture_office
