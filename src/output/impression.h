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

/// Sets the page after a sheet of `points` in three checked steps: the paper
/// size, then the orientation, then full-page mode (no margin applied; margins
/// are left alone, since printers refuse any below their hardware margins).
/// "" when the printer took them all; otherwise what it refused, in French.
QString regler_page(QPrinter &imprimante, const QSizeF &points);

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

/// A PDF written under a temporary name in its destination's folder, which
/// takes the destination's place only once complete: a failed or cut-short
/// print (a full disk) never leaves a half-written file, nor replaces a good one.
class PdfProvisoire
{
public:
    explicit PdfProvisoire(const QString &destination);
    /// Removes the temporary file unless it was installed.
    ~PdfProvisoire();
    PdfProvisoire(const PdfProvisoire &) = delete;
    PdfProvisoire &operator=(const PdfProvisoire &) = delete;

    /// The temporary file to print into; "" when none could be made in the folder.
    const QString &chemin() const { return chemin_; }
    /// Moves the temporary file to the destination when it reads back as a whole
    /// PDF of `pages` pages; false (and the temporary file removed) otherwise.
    bool installer(int pages);

private:
    QString destination_;
    QString chemin_;
    bool installe_ = false;
};

/// Whether `chemin` holds a PDF written to its end, of `pages` pages.
bool pdf_complet(const QString &chemin, int pages);

/// Asks where to write the PDF; "" when the user cancels.
QString fichier_pdf(QWidget *parent);

/// Opens the written PDF when the settings ask for it; tells the user if it cannot.
void montrer_le_pdf(const QString &chemin, QWidget *parent);

} // namespace impression
