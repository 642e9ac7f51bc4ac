#pragma once

#include "import/inconnus.h"
#include "import/workers.h"

#include <QImage>
#include <QStringList>

#include <atomic>

/// The load gate's dispatch: chooses a reader by the file's extension.
namespace aiguillage {

const QStringList &WORD_EXTS();
const QStringList &EXCEL_EXTS();
const QStringList &PPT_EXTS();
const QStringList &OFFICE_EXTS();
const QStringList &IMAGERIE_EXTS();
/// Read as HTML pages.
const QStringList &HTML_EXTS();
/// PostScript and EPS, turned into PDF pages by Ghostscript.
const QStringList &POSTSCRIPT_EXTS();

/// What the dispatch may touch outside itself.
struct Contexte {
    /// Where the unknown-format reader notes the files it gives up on; read on the
    /// interface thread after the batch.
    format_inconnu::Inconnus *format_inconnu = nullptr;
    /// No question may reach the user (command-line export): a converter that
    /// would ask counts as not found, a protected PDF fails at once.
    bool sans_questions = false;
};

/// The file's pages, or throws ErreurLecture with a French message.
/// A JPEG larger than this on its longer side is kept as its bytes, and only a
/// copy of this longer side decoded while loading (at 1/8 scale for a 12-megapixel photo).
inline constexpr int COTE_APERCU_PHOTO = 400;

/// A large JPEG comes back as its reduced copy, standing for the original
/// deposited for it (`originaux::retirer`), which the reception takes.
Resultat charger(const QString &chemin, const Contexte &contexte = {});

/// A picture file's bytes reopened from a layout, kept as a load keeps them: a
/// JPEG as a photo, another picture Qt reads as its bytes as read, decoded the
/// same way when its pixels are asked for. Only the header is read: `apercu`,
/// the thumbnail saved with it, is its reduced copy (a picture no larger than
/// that is decoded whole now, as at load). Null when Qt cannot read the header
/// or it is beyond the pixel budget.
Original relire_octets(QByteArray octets, QImage apercu);

/// Qt's own image reading, format decided by content, upright by EXIF; null when Qt cannot.
QImage lire_par_qt(const QString &chemin, QByteArray *format_lu = nullptr);

/// The image drawn at its origin on an opaque white 32-bit RGB image; null stays null.
QImage _composite_on_white(const QImage &image);

} // namespace aiguillage
