#include "lecture_raw.h"

#include "import/erreurs.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <libraw/libraw.h>

#include <memory>

namespace lecture_raw {
namespace {

struct Image_LibRaw {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};
using ImageTraitee = std::unique_ptr<libraw_processed_image_t, Image_LibRaw>;

class Developpeur
{
public:
    explicit Developpeur(const QByteArray &octets) : octets_(octets)
    {
        try {
            processeur_ = std::make_unique<LibRaw>(0);
        } catch (const std::bad_alloc &) {
            throw ErreurLecture(message_composant_manquant(QStringLiteral("RAW"),
                                                           QStringLiteral("la bibliothèque LibRaw")));
        }
        // A development takes seconds: it gives up as soon as the load is abandoned.
        processeur_->set_progress_handler([](void *, LibRaw_progress, int, int) { return arret_demande() ? 1 : 0; },
                                          nullptr);
    }
    ~Developpeur()
    {
        if (processeur_)
            processeur_->recycle();
    }

    void verifier(int code) const
    {
        if (code != LIBRAW_SUCCESS)
            throw ErreurLecture(QString::fromLatin1(libraw_strerror(code)));
    }

    // LibRaw only reads the buffer; the bytes stay shared, never copied.
    void ouvrir()
    {
        verifier(processeur_->open_buffer(const_cast<char *>(octets_.constData()), size_t(octets_.size())));
    }
    LibRaw &operator*() { return *processeur_; }
    LibRaw *operator->() { return processeur_.get(); }

private:
    QByteArray octets_;
    std::unique_ptr<LibRaw> processeur_;
};

QImage vers_rgb32(const libraw_processed_image_t &image)
{
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 || (image.colors != 3 && image.colors != 1))
        return {};
    const QImage::Format format = image.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    const int ligne = image.width * image.colors;
    const QImage vue(image.data, image.width, image.height, ligne, format);
    return vue.convertToFormat(QImage::Format_RGB32);
}

// LibRaw's flip code (dcraw's): 3 upside down, 5 a quarter turn left, 6 a quarter turn right.
QImage redresser(const QImage &image, int flip)
{
    switch (flip) {
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 5:
        return image.transformed(QTransform().rotate(-90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    default:
        return image;
    }
}

// A preview JPEG with no orientation of its own takes the raw's.
QImage decoder_jpeg(const libraw_processed_image_t &apercu, int flip)
{
    QByteArray donnees = QByteArray::fromRawData(reinterpret_cast<const char *>(apercu.data),
                                                 qsizetype(apercu.data_size));
    QBuffer tampon(&donnees);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon, "jpeg");
    lecteur.setAutoTransform(true);
    const QImage image = lecteur.read().convertToFormat(QImage::Format_RGB32);
    return lecteur.transformation() == QImageIOHandler::TransformationNone ? redresser(image, flip) : image;
}

} // namespace

const QStringList &RAW_EXTS()
{
    static const QStringList e = {".cr2", ".nef", ".arw", ".dng"};
    return e;
}

QImage _load_raw(const QString &chemin)
{
    return developper(lire_tout(chemin));
}

QImage developper(const QByteArray &octets)
{
    Developpeur raw(octets);
    raw.ouvrir();
    raw.verifier(raw->unpack());
    raw.verifier(raw->dcraw_process());
    int code = LIBRAW_SUCCESS;
    const ImageTraitee image(raw->dcraw_make_mem_image(&code));
    raw.verifier(code);
    const QImage resultat = image ? vers_rgb32(*image) : QImage();
    if (resultat.isNull())
        throw ErreurLecture(QStringLiteral("développement RAW inattendu"));
    return resultat;
}

QImage apercu_integre(const QByteArray &octets)
{
    try {
        Developpeur raw(octets);
        raw.ouvrir();
        raw.verifier(raw->unpack_thumb());
        int code = LIBRAW_SUCCESS;
        const ImageTraitee apercu(raw->dcraw_make_mem_thumb(&code));
        if (!apercu || code != LIBRAW_SUCCESS)
            return {};
        if (apercu->type == LIBRAW_IMAGE_JPEG)
            return decoder_jpeg(*apercu, raw->imgdata.sizes.flip);
        return redresser(vers_rgb32(*apercu), raw->imgdata.sizes.flip);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace lecture_raw
