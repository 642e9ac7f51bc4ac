#include "pixels_gardes.h"

#include "originaux/png_rapide.h"

#include <QBuffer>
#include <QImageReader>

#include <memory>

namespace pixels_gardes {
namespace {

bool petite(const QImage &image)
{
    return std::max(image.width(), image.height()) <= COTE_PIXELS;
}

QImage apercu_de(const QImage &image)
{
    const QSize taille = image.size().scaled(COTE_PIXELS, COTE_PIXELS, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/// Pixels kept as a PNG; decoded in the format they had (any format when
/// reopened from a layout, which does not know it), by Qt when png_rapide
/// does not take the PNG. `passage`: the page a cut picture was made from.
class SourcePng : public originaux::Source
{
public:
    SourcePng(QByteArray png, QImage::Format format, std::optional<originaux::Passage> passage = {})
        : png_(std::move(png)), format_(format), passage_(std::move(passage))
    {
    }

    QImage decoder() const override
    {
        std::optional<QImage> image = png_rapide::lire(png_);
        if (!image)
            image = QImage::fromData(png_, "PNG");
        if (image->isNull() || format_ == QImage::Format_Invalid)
            return *image;
        return image->format() == format_ ? *image : image->convertToFormat(format_);
    }

    qint64 octets() const override { return png_.size(); }
    std::optional<originaux::Passage> passage() const override { return passage_; }
    std::optional<originaux::Encodage> encodage() const override
    {
        return originaux::Encodage{originaux::Encodage::Sorte::Png, png_};
    }

private:
    const QByteArray png_;
    const QImage::Format format_;
    const std::optional<originaux::Passage> passage_;
};

/// A file's bytes as read, with the reading that made its picture.
class SourceLue : public originaux::Source
{
public:
    SourceLue(QByteArray octets, std::function<QImage(const QByteArray &)> decoder)
        : octets_(std::move(octets)), decoder_(std::move(decoder))
    {
    }

    QImage decoder() const override
    {
        try {
            return decoder_(octets_);
        } catch (...) {
            // The same bytes read well at load: only memory can be short now.
            return {};
        }
    }

    qint64 octets() const override { return octets_.size(); }
    std::optional<originaux::Encodage> encodage() const override
    {
        return originaux::Encodage{originaux::Encodage::Sorte::Fichier, octets_};
    }

private:
    const QByteArray octets_;
    const std::function<QImage(const QByteArray &)> decoder_;
};

// Kinds whose PNG gives back the very same pixels (premultiplied alpha would not).
bool sans_perte(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

Original profilee(Original original, const colorimetrie::Profil &profil)
{
    return profil.empreinte().isEmpty() ? original : original.avec_profil(profil);
}

} // namespace

Original encodee(const QImage &image, const colorimetrie::Profil &profil)
{
    if (image.isNull() || petite(image) || !sans_perte(image.format()))
        return profilee(Original(image), profil);
    QByteArray png = png_rapide::ecrire(image);
    if (png.isEmpty())
        return profilee(Original(image), profil);
    png.squeeze();
    return profilee(Original(std::make_shared<SourcePng>(std::move(png), image.format()), image.size(),
                             image.hasAlphaChannel(), std::nullopt, apercu_de(image)),
                    profil);
}

Original lue(QByteArray octets, std::function<QImage(const QByteArray &)> decoder, const QImage &image,
             const colorimetrie::Profil &profil)
{
    if (image.isNull() || petite(image) || octets.isEmpty())
        return profilee(Original(image), profil);
    return profilee(Original(std::make_shared<SourceLue>(std::move(octets), std::move(decoder)), image.size(),
                             image.hasAlphaChannel(), std::nullopt, apercu_de(image)),
                    profil);
}

Original lue_sans_decoder(QByteArray octets, std::function<QImage(const QByteArray &)> decoder, const QSize &taille,
                          QImage apercu)
{
    if (octets.isEmpty() || taille.isEmpty())
        return {};
    return Original(std::make_shared<SourceLue>(std::move(octets), std::move(decoder)), taille, false, std::nullopt,
                    std::move(apercu));
}

Original png(QByteArray png, QImage apercu, std::optional<originaux::Passage> passage)
{
    const QSize taille = png_rapide::taille(png);
    if (taille.isEmpty())
        return {};
    // Whether it has transparency, by its header, as a load tells it.
    QBuffer tampon(&png);
    tampon.open(QIODevice::ReadOnly);
    const QImage::Format format = QImageReader(&tampon, "png").imageFormat();
    tampon.close();
    const bool alpha = format != QImage::Format_Invalid
                       && QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    return Original(std::make_shared<SourcePng>(std::move(png), QImage::Format_Invalid, std::move(passage)), taille,
                    alpha, std::nullopt, std::move(apercu));
}

} // namespace pixels_gardes
