#include "aiguillage.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/format_inconnu.h"
#include "import/icones.h"
#include "import/imagerie.h"
#include "import/jpeg_abime.h"
#include "import/lecture_office.h"
#include "import/lecture_pdf.h"
#include "import/lecture_postscript.h"
#include "import/lecture_svg.h"
#include "import/lecture_texte.h"
#include "import/lecture_xcf.h"
#include "import/orientation.h"
#include "import/origines.h"
#include "import/pixels_gardes.h"
#include "import/pont.h"
#include "originaux/png_rapide.h"
#include "import/prelecture.h"
#include "originaux/budget_pixels.h"
#include "originaux/couleur.h"
#include "originaux/sources.h"
#include "printer/driver_velinor.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>

namespace aiguillage {
namespace {

// Qt refused a picture for its size: another decoder must not try it either.
class TropGrande : public ErreurLecture
{
public:
    using ErreurLecture::ErreurLecture;
};

// Qt knew the format but could not decode it (cut short, damaged, too large):
// its cause is told, so that it is never taken for an unknown format; Qt's
// own English goes to the log only.
QString message_qt_illisible(const QImageReader &lecteur, const QByteArray &format_lu, QSize taille)
{
    const QString format = QString::fromLatin1(format_lu).toUpper();
    journaliser(format + QStringLiteral(" : ") + lecteur.errorString());
    const qint64 limite = qint64(QImageReader::allocationLimit()) << 20;
    if (limite > 0 && taille.isValid() && qint64(taille.width()) * taille.height() * 4 > limite)
        return image_trop_grande(format, taille);
    if (lecteur.error() == QImageReader::UnsupportedFormatError)
        return variante_non_prise_en_charge(format);
    return image_endommagee(format);
}

} // namespace

const QStringList &WORD_EXTS()
{
    static const QStringList e = {".doc", ".odt", ".rtf", ".docx"};
    return e;
}

const QStringList &EXCEL_EXTS()
{
    static const QStringList e = {".csv", ".ods", ".xls", ".xlsx"};
    return e;
}

const QStringList &PPT_EXTS()
{
    static const QStringList e = {".pptx", ".odp"};
    return e;
}

const QStringList &OFFICE_EXTS()
{
    static const QStringList e = WORD_EXTS() + EXCEL_EXTS() + PPT_EXTS() + QStringList{".epub"};
    return e;
}

const QStringList &HTML_EXTS()
{
    static const QStringList e = {".html", ".htm", ".xhtml"};
    return e;
}

const QStringList &POSTSCRIPT_EXTS()
{
    static const QStringList e = {".ps", ".eps", ".epsf", ".epsi"};
    return e;
}

const QStringList &IMAGERIE_EXTS()
{
    static const QStringList e = {".arw", ".bmp", ".cr2", ".dng", ".gif", ".ico", ".nef",
                                  ".psd", ".tif", ".xcf", ".heic", ".heif", ".tiff", ".webp"};
    return e;
}

QImage _composite_on_white(const QImage &image)
{
    if (image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_RGB32 ? image
                                                      : image.convertToFormat(QImage::Format_RGB32);
    QImage blanc(image.size(), QImage::Format_RGB32);
    blanc.setDevicePixelRatio(image.devicePixelRatio());
    blanc.fill(Qt::white);
    QPainter peintre(&blanc);
    peintre.drawImage(0, 0, image);
    return blanc;
}

namespace {

// Whether the extension `ext` (".jpg") names the format Qt found (`jpeg`).
bool meme_format(const QString &ext, const QByteArray &format)
{
    const auto canonique = [](QString f) {
        f = f.toLower();
        if (f.startsWith(QLatin1Char('.')))
            f.remove(0, 1);
        if (f == QLatin1String("jpg") || f == QLatin1String("jpe"))
            return QStringLiteral("jpeg");
        if (f == QLatin1String("tif"))
            return QStringLiteral("tiff");
        return f;
    };
    return canonique(ext) == canonique(QString::fromLatin1(format));
}

// Whether the image library decodes the format Qt named (`pbm`, `jpeg`).
bool permis_a_la_bibliotheque(const QByteArray &format)
{
    QString nom = QString::fromLatin1(format).toUpper();
    if (nom == QLatin1String("JPG"))
        nom = QStringLiteral("JPEG");
    return !nom.isEmpty() && imagerie::FORMATS_PERMIS().contains(nom);
}

bool est_vide(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    return fichier.size() == 0 && fichier.read(1).isEmpty();
}

// A 16-bit PNG with a transparent colour (tRNS): Qt's reader turns it into stripes.
bool png_16_bits_transparent(QFile &fichier)
{
    fichier.seek(0);
    const QByteArray entete = fichier.read(33);
    if (!entete.startsWith("\x89PNG\r\n\x1a\n") || entete.size() < 33 || entete.mid(12, 4) != "IHDR"
        || quint8(entete[24]) != 16)
        return false;
    // The chunks before the image data, read by their headers only.
    qint64 position = 8;
    for (int i = 0; i < 1000; ++i) {
        fichier.seek(position);
        const QByteArray tete = fichier.read(8);
        if (tete.size() < 8)
            return false;
        const quint32 longueur = qFromBigEndian<quint32>(tete.constData());
        const QByteArray type = tete.mid(4, 4);
        if (type == "tRNS")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        position += 12 + qint64(longueur);
    }
    return false;
}

// A 16-bit PNG with a transparent colour, which Qt decodes wrongly and the image library right.
bool pour_la_bibliotheque(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    return png_16_bits_transparent(fichier);
}

bool est_xbm_x10(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    // An X10 bitmap, written in 16-bit words: Qt reads it as bytes, into slanted noise.
    return imagerie::est_xbm_x10(fichier.read(4096));
}

// Qt does not know the content, yet the name and the content are a picture
// the image library knows (a TGA, which has no signature): its verdict,
// damaged or not, is worth more than "unknown format".
bool image_pour_la_bibliotheque(const QString &chemin, const QString &ext)
{
    if (!origines::est_image(chemin))
        return false;
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    const QString format = imagerie::format_du_contenu(fichier.read(16384), ext);
    return imagerie::FORMATS_PERMIS().contains(format);
}

// A picture Qt knows whose header declares more than the budget is refused
// before anything decodes it: even a reduced copy of a progressive JPEG makes
// the decoder allocate for the whole picture.
void refuser_si_trop_grande(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    QImageReader sonde(&fichier);
    sonde.setDecideFormatFromContent(true);
    const QByteArray format = sonde.format();
    if (format.isEmpty())
        return;
    const QSize taille = sonde.size();
    if (taille.isValid() && !budget_pixels::accepte(taille))
        throw TropGrande(image_trop_grande(QString::fromLatin1(format).toUpper(), taille));
}

// The image library's picture, in sRGB, noted with the profile its file had.
Original par_la_bibliotheque(const QString &chemin)
{
    colorimetrie::Profil profil;
    const QImage image = imagerie::_load_via_imagerie(chemin, &profil);
    return pixels_gardes::encodee(image, profil);
}

// A large photo stays as its file's bytes: only a reduced copy is decoded now,
// for the Atelier, and the whole picture whenever something needs it. A null
// original: not a JPEG worth it, or one the reduced decoding fails on (the
// whole reading below then tells why).
Original photo_encodee(const QString &chemin)
{
    std::optional<prelecture::Photo> photo = prelecture::photo_du_lot(chemin);
    if (!photo)
        photo = prelecture::lire_photo(chemin);
    if (!photo)
        return {};
    if (photo->original.apercu().isNull())
        return {};
    if (photo->abimee)
        signaler_degat(image_abimee_placee(QStringLiteral("JPEG")));
    return photo->original;
}

} // namespace

namespace {

// Qt's reading of a picture file's bytes, format decided by content, upright by EXIF.
QImage lire_octets_par_qt(const QByteArray &octets, QByteArray *format_lu,
                          QImageIOHandler::Transformations *redressement = nullptr)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    lecteur.setDecideFormatFromContent(true);
    // Turned upright once, below: Qt misses an orientation stored as a long.
    lecteur.setAutoTransform(false);
    // Asked before reading: a failed read leaves the reader unable to say.
    const QByteArray format = lecteur.format();
    // An icon holds one picture per size: the largest is the one worth printing.
    if (icones::est_icone(format))
        icones::aller_a_la_plus_grande(lecteur);
    const QSize taille = lecteur.size();
    if (format_lu)
        *format_lu = format;
    QImage image = lecteur.read();
    if (image.isNull() && !format.isEmpty() && lecteur.error() != QImageReader::UnsupportedFormatError) {
        const qint64 limite = qint64(QImageReader::allocationLimit()) << 20;
        if (limite > 0 && taille.isValid() && qint64(taille.width()) * taille.height() * 4 > limite)
            throw TropGrande(message_qt_illisible(lecteur, format, taille));
        throw ErreurLecture(message_qt_illisible(lecteur, format, taille));
    }
    const QByteArray entete = octets.left(orientation::TAILLE_ENTETE);
    const QImageIOHandler::Transformations t = orientation::a_appliquer(entete, lecteur.transformation());
    if (redressement)
        *redressement = t;
    return orientation::redresser(image, t);
}

// The file's bytes when Qt knows its format; none otherwise, so that an
// unknown file is never read whole here.
QByteArray octets_pour_qt(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    {
        QImageReader sonde(&fichier);
        sonde.setDecideFormatFromContent(true);
        if (sonde.format().isEmpty())
            return {};
    }
    fichier.seek(0);
    QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError)
        throw ErreurAcces(QStringLiteral("lecture impossible : %1").arg(fichier.errorString()), false);
    return octets;
}

// The colour profile of a file Qt read: a PNG's chunks read here (iCCP, sRGB,
// gAMA and cHRM), whatever Qt found for the other formats.
colorimetrie::Profil profil_lu(const QByteArray &octets, const QByteArray &format, const QColorSpace &espace)
{
    if (format == "png")
        return colorimetrie::profil_png(octets);
    if (format == "jpeg")
        return colorimetrie::profil_jpeg(octets);
    return colorimetrie::profil_qt(espace);
}

// How a picture kept as the bytes read is decoded again, to the pixels the load
// made: in sRGB, with `profil` for a PNG or a JPEG (read from their chunks once),
// with what Qt finds beside the pixels for the other formats.
std::function<QImage(const QByteArray &)> decodeur_lu(const QByteArray &format,
                                                      QImageIOHandler::Transformations redressement,
                                                      const colorimetrie::Profil &profil)
{
    // A plain upright PNG, the commonest, decodes three times faster through
    // png_rapide, to the same pixels and format; any other kind it leaves to Qt.
    const bool png_droit = format == "png" && redressement == QImageIOHandler::TransformationNone;
    const bool profil_de_qt = format != "png" && format != "jpeg";
    return [png_droit, profil_de_qt, profil](const QByteArray &o) {
        if (png_droit)
            if (const std::optional<QImage> rapide = png_rapide::lire(o))
                return _composite_on_white(colorimetrie::en_srgb(*rapide, profil));
        QImage image = lire_octets_par_qt(o, nullptr);
        const colorimetrie::Profil vrai = profil_de_qt ? colorimetrie::profil_qt(image.colorSpace()) : profil;
        return _composite_on_white(colorimetrie::en_srgb(std::move(image), vrai));
    };
}

// A picture Qt reads, kept as the bytes it was read from.
Original lue_par_qt(const QString &chemin, QByteArray *format_lu)
{
    QByteArray octets = octets_pour_qt(chemin);
    if (octets.isEmpty()) {
        if (format_lu)
            format_lu->clear();
        return {};
    }
    QByteArray format;
    QImageIOHandler::Transformations redressement;
    // The format reaches the caller even when the reading fails: it chooses the next reader by it.
    QImage image = lire_octets_par_qt(octets, format_lu ? format_lu : &format, &redressement);
    if (format_lu)
        format = *format_lu;
    // Converted to sRGB before flattening: white stays white whatever the profile.
    const colorimetrie::Profil profil = profil_lu(octets, format, image.colorSpace());
    image = _composite_on_white(colorimetrie::en_srgb(std::move(image), profil));
    if (format == "jpeg" && jpeg_abime::endommage(octets))
        signaler_degat(image_abimee_placee(QStringLiteral("JPEG")));
    return pixels_gardes::lue(std::move(octets), decodeur_lu(format, redressement, profil), image, profil);
}

} // namespace

QImage lire_par_qt(const QString &chemin, QByteArray *format_lu)
{
    const QByteArray octets = octets_pour_qt(chemin);
    if (octets.isEmpty()) {
        if (format_lu)
            format_lu->clear();
        return {};
    }
    QByteArray format;
    QImage image = lire_octets_par_qt(octets, &format);
    if (format_lu)
        *format_lu = format;
    return colorimetrie::en_srgb(std::move(image), profil_lu(octets, format, image.colorSpace()));
}

Original relire_octets(QByteArray octets, QImage apercu)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    lecteur.setDecideFormatFromContent(true);
    lecteur.setAutoTransform(false);
    const QByteArray format = lecteur.format();
    if (format.isEmpty())
        return {};
    if (icones::est_icone(format))
        icones::aller_a_la_plus_grande(lecteur);
    const QSize stockee = lecteur.size();
    const QImageIOHandler::Transformations redressement =
        orientation::a_appliquer(octets.left(orientation::TAILLE_ENTETE), lecteur.transformation());
    tampon.close();
    if (!stockee.isValid() || !budget_pixels::accepte(stockee))
        return {};
    const QSize droite =
        redressement.testFlag(QImageIOHandler::TransformationRotate90) ? stockee.transposed() : stockee;
    // Only a copy smaller than the picture stands for it; a small picture is decoded whole, as at load.
    const bool reduite = !apercu.isNull() && apercu.width() < droite.width() && apercu.height() < droite.height();
    if (format == "jpeg")
        return reduite ? originaux::original_encode(std::move(octets), redressement, {}, 0, std::move(apercu))
                       : originaux::original_encode(std::move(octets), redressement, {}, COTE_APERCU_PHOTO);
    // A PNG names its profile in its chunks; other formats' profiles come with their pixels.
    const colorimetrie::Profil profil = profil_lu(octets, format, {});
    auto decodeur = decodeur_lu(format, redressement, profil);
    if (reduite)
        return pixels_gardes::lue_sans_decoder(std::move(octets), std::move(decodeur), droite, std::move(apercu))
            .avec_profil(profil);
    const QImage image = decodeur(octets);
    if (image.isNull())
        return {};
    return pixels_gardes::lue(std::move(octets), std::move(decodeur), image, profil);
}

Resultat charger(const QString &chemin, const Contexte &contexte)
{
    const pont::SansQuestions silence(contexte.sans_questions);
    const QString ext = origines::extension(chemin);
    if (ext == QLatin1String(".pdf")) {
        // Prints received by the virtual printer arrive on a white A4 page.
        const bool rogner = driver_velinor::_vient_du_driver(chemin) && config::get_driver_rogner_blanc();
        return lecture_pdf::_load_pdf(chemin, rogner);
    }
    if (HTML_EXTS().contains(ext) || ext == QLatin1String(".txt"))
        return lecture_texte::_load_text_doc(chemin, ext);
    // An empty text is a blank page; an empty file of any other kind says so.
    if (est_vide(chemin))
        throw ErreurLecture(QStringLiteral("le fichier est vide (0 octet)"));
    if (ext == QLatin1String(".svg"))
        return {pixels_gardes::encodee(lecture_svg::_load_svg(chemin))};
    if (POSTSCRIPT_EXTS().contains(ext))
        return lecture_postscript::_load_postscript(chemin, ext);
    if (OFFICE_EXTS().contains(ext))
        return lecture_office::_load_office(chemin, ext);
    if (lecture_xcf::nom_de_fichier_gimp(chemin))
        return {pixels_gardes::encodee(lecture_xcf::_load_xcf(chemin))};
    if (IMAGERIE_EXTS().contains(ext) || pour_la_bibliotheque(chemin))
        return {par_la_bibliotheque(chemin)};
    if (est_xbm_x10(chemin))
        return {pixels_gardes::encodee(imagerie::lire_xbm_x10(lire_tout(chemin)))};

    refuser_si_trop_grande(chemin);
    if (Original encodee = photo_encodee(chemin); !encodee.isNull())
        return {encodee};
    Original image;
    QByteArray format_lu;
    try {
        image = lue_par_qt(chemin, &format_lu);
    } catch (const TropGrande &) {
        throw;
    } catch (const ErreurLecture &) {
        // Qt may fail where the image library succeeds (a plain-text PBM), and
        // its guess from a weak signature can be wrong (a TGA looks like a
        // cursor): the library gets its chance before Qt's reason is told.
        if (permis_a_la_bibliotheque(format_lu) || !meme_format(ext, format_lu)) {
            try {
                return {par_la_bibliotheque(chemin)};
            } catch (const pont::Annulation &) {
                throw;
            } catch (const ErreurLecture &bibliotheque) {
                // Qt's guess contradicts the name: the library's verdict names the right format.
                if (!meme_format(ext, format_lu))
                    throw bibliotheque;
            } catch (const std::exception &) {
            }
        }
        throw;
    }
    if (!image.isNull())
        return {image};
    if (image_pour_la_bibliotheque(chemin, ext))
        return {par_la_bibliotheque(chemin)};
    return format_inconnu::_load_inconnu(chemin, contexte.format_inconnu);
}

} // namespace aiguillage
