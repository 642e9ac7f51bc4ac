#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

/// GIMP's .xcf images, flattened by ImageMagick or GIMP; failing those, the
/// small preview GIMP stores in the file, with a warning that it will print blurred.
namespace lecture_xcf {

/// One image flattened on white, or throws ErreurLecture.
QImage _load_xcf(const QString &chemin);

/// Through ImageMagick or GIMP, found or asked for; null when neither gives one.
QImage _xcf_via_convertisseur(const QString &chemin);

/// Flattened by converter `cle` at `exe`; null on any failure.
QImage _xcf_par(const QString &cle, const QString &exe, const QString &chemin);

/// The file's bytes, decompressed (gzip, bzip2, xz or lzma, decided by content) when needed.
std::optional<QByteArray> _xcf_read_raw(const QString &chemin);

/// The JPEG or PNG preview stored as a parasite.
std::optional<QByteArray> _xcf_extract_parasite_thumb(const QByteArray &raw);

/// The PNG written by the xcf2png program, when it is installed.
std::optional<QByteArray> _xcf_via_xcf2png(const QString &chemin);

/// The first embedded JPEG of more than 500 bytes.
std::optional<QByteArray> _xcf_scan_jpeg(const QByteArray &raw);

/// The "Qualité réduite" warning's text for a preview of that size.
QString texte_qualite_reduite(int largeur, int hauteur);

/// Largest decompressed size accepted, so a small file cannot fill the memory.
inline constexpr qint64 LIMITE_DECOMPRESSION = qint64(1) << 30;

} // namespace lecture_xcf
