#include "sources.h"

#include "originaux/couleur.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>


namespace originaux {
namespace {

bool tourne(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

/// A picture file's bytes, as read. A JPEG keeps its colour profile, read
/// once here; every decoding converts to sRGB with it.
class SourceOctets : public Source
{
public:
    SourceOctets(QByteArray octets, QByteArray format, QImageIOHandler::Transformations redressement)
        : octets_(std::move(octets)), format_(std::move(format)), redressement_(redressement)
    {
        if (format_ == "jpeg") {
            const colorimetrie::InfosJpeg infos = colorimetrie::lire_jpeg(octets_);
            cmjn_ = infos.composantes == 4;
            profil_ = colorimetrie::profil_jpeg(octets_);
        }
    }

    colorimetrie::Profil profil() const override { return profil_; }

    /// A reduced copy made elsewhere from these bytes (libjpeg's), in sRGB.
    QImage en_srgb(QImage image) const { return colorimetrie::en_srgb(std::move(image), profil_); }

    QImage decoder() const override { return lire({}); }

    QImage decoder_reduit(const QSize &taille) const override
    {
        // The reader's size is the stored one, before turning.
        return lire(tourne(redressement_) ? taille.transposed() : taille);
    }

    qint64 octets() const override { return octets_.size(); }

    std::optional<Passage> passage() const override
    {
        if (format_ != "jpeg")
            return std::nullopt;
        return Passage{Passage::Sorte::Jpeg, octets_, 0, {}, {}};
    }

    std::optional<Encodage> encodage() const override { return Encodage{Encodage::Sorte::Fichier, octets_}; }

private:
    QImage lire(const QSize &taille_lue) const
    {
        // Qt's reader would turn CMYK into RGB by the naive formula; only
        // without any CMYK profile on the system is it left to do so.
        if (cmjn_ && profil_.espace() == colorimetrie::Espace::Cmjn)
            return redresser(colorimetrie::decoder_jpeg_cmjn(octets_, profil_, taille_lue), redressement_);
        QBuffer tampon;
        tampon.setData(octets_);
        tampon.open(QIODevice::ReadOnly);
        QImageReader lecteur(&tampon, format_);
        lecteur.setAutoTransform(false);
        if (taille_lue.isValid())
            lecteur.setScaledSize(taille_lue);
        QImage image = redresser(lecteur.read(), redressement_);
        // Page images are opaque 32-bit pictures, a grey JPEG's included.
        if (!image.isNull() && !image.hasAlphaChannel() && image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        colorimetrie::vers_srgb(image, profil_);
        return image;
    }

    const QByteArray octets_;
    const QByteArray format_;
    const QImageIOHandler::Transformations redressement_;
    bool cmjn_ = false;
    colorimetrie::Profil profil_;
};

} // namespace

QImage redresser(const QImage &image, QImageIOHandler::Transformations t)
{
    if (image.isNull() || t == QImageIOHandler::TransformationNone)
        return image;
    QImage resultat = image.mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                                     t.testFlag(QImageIOHandler::TransformationFlip));
    if (tourne(t))
        resultat = resultat.transformed(QTransform().rotate(90));
    return resultat;
}

Original original_encode(QByteArray octets, QImageIOHandler::Transformations redressement,
                         std::optional<Origine> origine, int cote_apercu, QImage apercu_fait)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    lecteur.setAutoTransform(false);
    const QSize taille = lecteur.size();
    const QByteArray format = lecteur.format();
    if (!taille.isValid() || taille.isEmpty() || format.isEmpty())
        return {};
    const QImage::Format pixels = lecteur.imageFormat();
    const bool alpha = pixels != QImage::Format_Invalid
                       && QImage::toPixelFormat(pixels).alphaUsage() == QPixelFormat::UsesAlpha;
    tampon.close();
    auto source = std::make_shared<SourceOctets>(std::move(octets), format, redressement);
    const QSize droite = tourne(redressement) ? taille.transposed() : taille;
    QImage apercu = source->en_srgb(std::move(apercu_fait));
    if (cote_apercu > 0 && apercu.isNull()) {
        // A picture no larger than the copy asked for is decoded whole, once:
        // it is its own copy, and its bytes stay for output.
        apercu = std::max(droite.width(), droite.height()) > cote_apercu
            ? source->decoder_reduit(
                  droite.scaled(cote_apercu, cote_apercu, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)))
            : source->decoder();
        if (apercu.isNull())
            return {};
    }
    return Original(std::move(source), droite, alpha, std::move(origine), std::move(apercu));
}

} // namespace originaux
