#pragma once

#include <QList>
#include <QPixmap>

#include "originaux/original.h"
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "import/origines.h"
#include "output/ecriture_pdf.h"
#include "output/fichier_velinor.h"

#include <cstdio>
#include <mutex>
#include <optional>

/// The command-line export: the load pipeline and the PDF rendering without a window.
namespace exportation {

inline constexpr const char *ARG_EXPORTER_PDF = "--exporter-pdf";
inline constexpr const char *ARG_EXPORTER_PAGES = "--exporter-pages";
inline constexpr const char *ARG_EXPORTER_VELINOR = "--exporter-velinor";
inline constexpr const char *ARG_AIDE = "--aide";

enum class Mode { Pdf, Pages, Velinor, Aide };

struct Demande {
    Mode mode = Mode::Aide;
    QString sortie;               ///< the PDF, or the folder of pages
    QSizeF format{595.0, 842.0};  ///< upright sheet size, points
    bool paysage = false;
    int copies = 1;               ///< copies of each page on its sheet, in the duplication grid
    /// Different pages to a sheet (1, 2, 4, 6 or 9) in the workshop's "Répartir" grid;
    /// none: each page fitted to its whole sheet.
    std::optional<int> par_feuille;
    QStringList fichiers;
};

/// True when the arguments (program name excluded) ask for an export mode.
bool est_mode_export(const QStringList &arguments);

/// Reads the arguments; nothing, with `erreur` filled, on a usage error.
std::optional<Demande> analyser(const QStringList &arguments, QString *erreur);

QString usage();

/// A format argument: "A4", "A5" or "LARGEURxHAUTEUR" in millimetres.
std::optional<QSizeF> format_papier(const QString &texte);

/// A page to export: its original (a JPEG file's as its bytes, passed into the
/// PDF unchanged, decoded only if it must be drawn after all), its size, its provenance.
struct PageSource {
    Original image;
    QSize pixels;
    std::optional<Origine> origine;
};

/// How far a long export is: "Lecture 12 / 200", "Écriture 40 / 50 feuilles", on one
/// line of `flux`, only when it is a terminal and once `delai_ms` have gone by.
class Progression
{
public:
    static constexpr int DELAI_MS = 1500;
    Progression(std::FILE *flux, bool terminal, int delai_ms = DELAI_MS);
    /// Standard error, when it is a terminal.
    static Progression erreur_standard();
    static bool est_terminal(std::FILE *flux);

    /// Callable from any thread.
    void lecture(int fait, int total);
    void ecriture(int faites, int total);
    /// Ends the line, if anything was shown.
    void finir();

private:
    void montrer(const QString &texte, bool dernier);
    std::FILE *flux_;
    bool terminal_;
    int delai_ms_;
    qint64 depart_ms_;
    qint64 dernier_ms_ = -1;
    QString phase_;
    bool montre_ = false;
    std::mutex verrou_;
};

/// Puts each page on its own sheet, centred or in the duplication grid of `d.copies`,
/// or `d.par_feuille` different pages to a sheet, and writes the sheets into `d.sortie`
/// as a PDF. False, with `erreur` filled, when the PDF cannot be written.
bool imprimer_pdf(const Demande &d, const QList<PageSource> &pages, QString *erreur,
                  Progression *progression = nullptr);
bool imprimer_pdf(const Demande &d, const QList<Original> &pages, QString *erreur);
/// Pages already decoded as pixmaps, each with the provenance noted for it.
bool imprimer_pdf(const Demande &d, const QList<QPixmap> &pages, QString *erreur);

/// The same sheets as `imprimer_pdf` would print, saved as a layout file in
/// `d.sortie`, the sheets in a row as the Atelier lays them out. False, with
/// `erreur` filled, when it cannot be written.
bool enregistrer_mise_en_page(const Demande &d, const QList<PageSource> &pages, QString *erreur);

/// Writes a saved layout into `sortie` as it was saved: its sheets, sizes and places.
bool imprimer_mise_en_page(const QString &layout, const QString &sortie, QString *erreur,
                           Progression *progression = nullptr);
/// The same for a layout already read; `bilan` tells how each element went in.
bool imprimer_mise_en_page(fichier_velinor::MiseEnPage mise_en_page, const QString &sortie, QString *erreur,
                           Progression *progression = nullptr, ecriture_pdf::Bilan *bilan = nullptr);

/// True when the export is that of one saved layout.
bool est_mise_en_page(const Demande &d);

/// Runs the export; the exit code: 0 all loaded, 1 some failed, 2 usage error.
int executer(int argc, char **argv, const QStringList &arguments);

} // namespace exportation
