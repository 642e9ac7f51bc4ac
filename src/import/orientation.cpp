#include "orientation.h"

#include "originaux/sources.h"

#include <QTransform>

#include <libexif/exif-data.h>

#include <memory>

namespace orientation {
namespace {

struct LibererExif {
    void operator()(ExifData *donnees) const { exif_data_unref(donnees); }
};

bool est_jpeg(const QByteArray &octets)
{
    return octets.size() >= 3 && octets.startsWith("\xFF\xD8\xFF");
}

} // namespace

int orientation_exif(const QByteArray &entete)
{
    if (!est_jpeg(entete))
        return 0;
    const std::unique_ptr<ExifData, LibererExif> donnees(exif_data_new_from_data(
        reinterpret_cast<const unsigned char *>(entete.constData()), unsigned(entete.size())));
    if (!donnees)
        return 0;
    const ExifEntry *entree = exif_data_get_entry(donnees.get(), EXIF_TAG_ORIENTATION);
    if (!entree || !entree->data || entree->components < 1)
        return 0;
    const ExifByteOrder ordre = exif_data_get_byte_order(donnees.get());
    const unsigned taille = exif_format_get_size(entree->format);
    if (taille == 0 || entree->size < taille)
        return 0;
    long valeur = 0;
    switch (entree->format) {
    case EXIF_FORMAT_BYTE:
        valeur = entree->data[0];
        break;
    case EXIF_FORMAT_SBYTE:
        valeur = static_cast<signed char>(entree->data[0]);
        break;
    case EXIF_FORMAT_SHORT:
        valeur = exif_get_short(entree->data, ordre);
        break;
    case EXIF_FORMAT_SSHORT:
        valeur = exif_get_sshort(entree->data, ordre);
        break;
    case EXIF_FORMAT_LONG:
        valeur = long(exif_get_long(entree->data, ordre));
        break;
    case EXIF_FORMAT_SLONG:
        valeur = exif_get_slong(entree->data, ordre);
        break;
    default:
        return 0;
    }
    return valeur >= 1 && valeur <= 8 ? int(valeur) : 0;
}

QImageIOHandler::Transformations transformation(int orientation_exif)
{
    switch (orientation_exif) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

QImageIOHandler::Transformations a_appliquer(const QByteArray &entete,
                                             QImageIOHandler::Transformations selon_qt)
{
    // A JPEG turns by our reading alone, the one the PDF writer makes too:
    // readers disagree on photos holding two Exif blocks.
    if (est_jpeg(entete))
        return transformation(orientation_exif(entete));
    return selon_qt;
}

QImage redresser(const QImage &image, QImageIOHandler::Transformations t)
{
    return originaux::redresser(image, t);
}

} // namespace orientation
