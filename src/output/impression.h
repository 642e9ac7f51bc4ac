#pragma once

#include <QDateTime>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <optional>

class QGraphicsScene;
class QPrinter;
class QWidget;

/// Printing as functions of plain values; QPrinter and dialogs only at the edge.
namespace impression {

/// Indices of the sheets in print order: top edge first, then left edge, ascending.
QList<int> ordre_des_feuilles(const QList<QRectF> &feuilles);

/// Page layout after a sheet of `points`: orientation by its shape, size from
/// its sides sorted ascending, matched fuzzily to the standard sizes (A4, A5…).
QPageLayout mise_en_page(const QSizeF &points);

/// Sheets [premier, dernier] (0-based, inclusive) chosen by the printer's range
/// (0 meaning "from the first" / "to the last") among `nombre`; nothing when empty.
std::optional<std::pair<int, int>> selection(int de, int a, int nombre);

/// "Velinor %Y-%m-%d %Hh%M.pdf".
QString nom_pdf_propose(const QDateTime &quand);

/// Appends ".pdf" unless the path already ends with it, whatever its case.
QString avec_extension_pdf(const QString &chemin);

/// Renders each source rectangle of the scene onto its own page, aspect kept
/// and centred. False when the painter cannot begin on the printer.
bool rendre(QPrinter &imprimante, QGraphicsScene &scene, const QList<QRectF> &sources);

/// Asks where to write the PDF; "" when the user cancels.
QString fichier_pdf(QWidget *parent);

/// Opens the written PDF when the settings ask for it; tells the user if it cannot.
void montrer_le_pdf(const QString &chemin, QWidget *parent);

} // namespace impression
