#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryFile;

/// GIMP's .xcf images, flattened by ImageMagick or GIMP; failing those, the
/// small preview GIMP stores in the file, with a warning that it will print blurred.
namespace lecture_xcf {

/// A name GIMP gives its files: ".xcf", or ".xcf.gz", ".xcf.bz2", ".xcf.xz"
/// when it compresses them (any case).
bool nom_de_fichier_gimp(const QString &chemin);

/// One image flattened on white, or throws ErreurLecture.
QImage _load_xcf(const QString &chemin);

/// Through ImageMagick or GIMP, found or asked for; null when neither gives one.
QImage _xcf_via_convertisseur(const QString &chemin);

/// Flattened by converter `cle` at `exe`; null on any failure.
QImage _xcf_par(const QString &cle, const QString &exe, const QString &chemin);

/// A plain XCF file to hand to the converters: the file itself, or its
/// decompressed copy in the temporary folder, removed with this object.
class SourceXcf
{
public:
    SourceXcf(QString chemin, std::unique_ptr<QTemporaryFile> copie);
    ~SourceXcf();
    SourceXcf(SourceXcf &&) noexcept;
    const QString &chemin() const { return chemin_; }

private:
    QString chemin_;
    std::unique_ptr<QTemporaryFile> copie_;
};

/// The file when it is XCF; when it is gzip, bzip2, xz or lzma (decided by
/// content) holding XCF, its content inflated as a stream into a temporary
/// file, refused past a bound; nothing otherwise. Throws pont::Annulation on a stop.
std::optional<SourceXcf> _xcf_preparer(const QString &chemin);

/// At most the first LIMITE_LECTURE bytes of a plain XCF file, where its
/// previews lie; nothing when it is not XCF.
std::optional<QByteArray> _xcf_tete(const QString &chemin);

/// `_xcf_tete` of `_xcf_preparer`: the file's bytes, decompressed when needed.
std::optional<QByteArray> _xcf_read_raw(const QString &chemin);

/// The JPEG or PNG preview stored as a parasite.
std::optional<QByteArray> _xcf_extract_parasite_thumb(const QByteArray &raw);

/// The PNG written by the xcf2png program, when it is installed.
std::optional<QByteArray> _xcf_via_xcf2png(const QString &chemin);

/// The first embedded JPEG of more than 500 bytes.
std::optional<QByteArray> _xcf_scan_jpeg(const QByteArray &raw);

/// The "Qualité réduite" warning's text for a preview of that size.
QString texte_qualite_reduite(int largeur, int hauteur);

/// Largest decompressed size accepted, whatever the compressed size.
inline constexpr qint64 LIMITE_DECOMPRESSION = qint64(1) << 30;
/// A compressed file may always grow to this size, and otherwise to
/// RAPPORT_MAX times its own: a 1 KB file cannot cost a gigabyte.
inline constexpr qint64 LIMITE_DECOMPRESSION_MIN = qint64(256) << 20;
inline constexpr qint64 RAPPORT_MAX = 200;
/// How much of a plain XCF is read to look for a preview.
inline constexpr qint64 LIMITE_LECTURE = qint64(64) << 20;

} // namespace lecture_xcf
