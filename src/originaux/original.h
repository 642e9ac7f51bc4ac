#pragma once

#include "originaux/couleur.h"
#include "originaux/origine.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace originaux {

/// The bytes the user loaded, kept in memory since loading, that a PDF may
/// take as they are instead of the pixels made from them.
struct Passage {
    enum class Sorte { Jpeg, PagePdf };
    Sorte sorte = Sorte::Jpeg;
    /// The file's bytes as read: a photo's JPEG, a PDF document's, or the PDF
    /// a converter made. Shared with the source that keeps them, never copied.
    QByteArray octets;
    /// For a PDF page: its index in the document (from 0), the password given
    /// when it was opened, and the part of the page shown, in fractions of it,
    /// when the white-edge crop cut it (empty: the whole page).
    int page = 0;
    QString mot_de_passe;
    QRectF recadrage;
    /// A page without a usable size, drawn on A4 when rendered.
    bool sur_a4 = false;
};

/// The encoded bytes an original's pixels are decoded from, kept in memory:
/// what a layout file stores as they are, without decoding or encoding.
struct Encodage {
    /// `Fichier`: a picture file's bytes as read (a JPEG, a PNG, a WebP…), decoded
    /// by the loader's own reading; `Png`: a lossless PNG the program made.
    enum class Sorte { Fichier, Png };
    Sorte sorte = Sorte::Fichier;
    QByteArray octets;
};

/// Where an original's pixels come from. Made once, shared by every copy of
/// its handle, and used from any thread: it never changes after it is made.
class Source
{
public:
    virtual ~Source() = default;
    /// The whole picture, upright, at the original's size.
    virtual QImage decoder() const = 0;
    /// A copy of `taille` (the original's size reduced), made as cheaply as
    /// the source allows; by default the whole picture scaled down.
    virtual QImage decoder_reduit(const QSize &taille) const;
    /// Bytes this source keeps in memory (its encoded bytes, its document).
    virtual qint64 octets() const { return 0; }
    /// The loaded bytes the pixels are made from, when a PDF can take them as they are.
    virtual std::optional<Passage> passage() const { return std::nullopt; }
    /// The encoded bytes it decodes, when it keeps them.
    virtual std::optional<Encodage> encodage() const { return std::nullopt; }
    /// The colour profile of what the pixels were made from; the pixels
    /// themselves are always handed out in sRGB.
    virtual colorimetrie::Profil profil() const { return {}; }
};

} // namespace originaux

/// A page image as the program holds it: where its pixels come from, its size
/// in pixels and its provenance. Cheap to copy; every copy (a grid, a paste,
/// an undo snapshot) shares the one source and the one decoded picture, which
/// the process-wide cache (`originaux::Cache`) makes when something asks for
/// the pixels and lets go when its memory budget needs it and nobody holds them.
class Original
{
public:
    Original() = default;
    /// Pixels already decoded and kept as they are, for what has no cheaper source;
    /// `passage`: the loaded bytes they were made from (a PDF page rendered and cut at load).
    Original(const QImage &image, std::optional<Origine> origine = {},
             std::optional<originaux::Passage> passage = {});
    /// Pixels made by `source` when asked; `taille` is their size, upright.
    /// `apercu`, a reduced copy made while loading, serves the smaller copies.
    Original(std::shared_ptr<const originaux::Source> source, const QSize &taille, bool alpha,
             std::optional<Origine> origine = {}, QImage apercu = {});
    /// The same source under a new provenance (a new handle: nothing is decoded again).
    Original avec_origine(std::optional<Origine> origine) const;

    bool isNull() const { return !d_; }
    QSize size() const;
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    bool hasAlphaChannel() const;
    /// The same for every copy of one handle; never the same for two handles.
    qint64 cle() const;
    const std::optional<Origine> &origine() const;

    /// The whole picture. Decoded once while the cache keeps it; the pixels
    /// stay in memory at least as long as the returned image is held, so
    /// hold it only while using it.
    QImage image() const;
    /// The whole picture for one use that lets it go at once (an export, page
    /// after page): the cached one if there is one, otherwise decoded without
    /// being kept, so that a long run never fills the cache with what it used.
    QImage image_passagere() const;
    /// A copy no larger than `cote` on its longer side (the picture itself
    /// when it is not larger); not kept by the cache.
    QImage reduite(int cote) const;
    /// A copy of exactly `taille` (smaller than the picture), made as cheaply
    /// as the source allows; not kept by the cache.
    QImage reduite(const QSize &taille) const;
    /// Whether the pixels are in memory now (kept as they are, or cached).
    bool decode() const;
    /// The reduced copy kept since loading; null when there is none.
    QImage apercu() const;
    /// Bytes kept by the source (encoded bytes), 0 for pixels kept as they are.
    qint64 octets_source() const;
    /// The loaded bytes these pixels were made from, which output may pass on as
    /// they are; none for pixels made otherwise (a reopened layout's, an edited picture).
    std::optional<originaux::Passage> passage() const;
    /// The encoded bytes its pixels come from, when its source keeps them.
    std::optional<originaux::Encodage> encodage() const;
    /// The colour profile the picture came with (empty: sRGB). Informative only:
    /// every pixel an original hands out is already converted to sRGB.
    colorimetrie::Profil profil() const;
    /// The same pixels, noted as made from a picture in `profil` (a reader that
    /// converted them itself); a new handle, nothing decoded again.
    Original avec_profil(const colorimetrie::Profil &profil) const;

    bool operator==(const Original &autre) const { return d_ == autre.d_; }
    bool operator!=(const Original &autre) const { return d_ != autre.d_; }

private:
    struct Donnees;
    std::shared_ptr<Donnees> d_;
};
