#include "sources.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>


namespace originaux {
namespace {

bool tourne(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

/// A picture file's bytes, as read.
class SourceOctets : public Source
{
public:
    SourceOctets(QByteArray octets, QByteArray format, QImageIOHandler::Transformations redressement)
        : octets_(std::move(octets)), format_(std::move(format)), redressement_(redressement)
    {
    }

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
        return image;
    }

    const QByteArray octets_;
    const QByteArray format_;
    const QImageIOHandler::Transformations redressement_;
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
    QImage apercu = std::move(apercu_fait);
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
