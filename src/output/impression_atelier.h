#pragma once

#include <QString>

class LoadingOverlay;
class PrintEditorDialog;
class QWidget;

/// Printing a workshop: one page per sheet, in the order of the row.
namespace impression {

/// Asks the destination, then prints every sheet of `atelier` into a PDF
/// written by Velinor or through the system print dialog. True when the pages
/// were sent; false when the user gave up, the range held no sheet, or the
/// printer or file could not be opened (the user is told). The PDF is written
/// off the interface thread, input held meanwhile, its progress on `attente`.
bool print_final(PrintEditorDialog &atelier, QWidget *parent, LoadingOverlay *attente = nullptr);

/// "Impression… 7 / 20 feuilles".
QString texte_impression(int faites, int total);

} // namespace impression
