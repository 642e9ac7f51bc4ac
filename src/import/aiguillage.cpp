#include "aiguillage.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/format_inconnu.h"
#include "import/icones.h"
#include "import/imagerie.h"
#include "import/lecture_office.h"
#include "import/lecture_pdf.h"
#include "import/lecture_svg.h"
#include "import/lecture_texte.h"
#include "import/lecture_xcf.h"
#include "import/orientation.h"
#include "import/origines.h"
#include "import/pont.h"
#include "printer/driver_velinor.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace aiguillage {
namespace {

// Qt knew the format but could not decode it (cut short, damaged, too large):
// its own reason is kept, so that it is never taken for an unknown format.
QString message_qt_illisible(const QImageReader &lecteur, const QByteArray &format_lu, QSize taille)
{
    const QString format = QString::fromLatin1(format_lu).toUpper();
    const qint64 limite = qint64(QImageReader::allocationLimit()) << 20;
    if (limite > 0 && taille.isValid() && qint64(taille.width()) * taille.height() * 4 > limite)
        return QStringLiteral("image %1 trop grande (%2 × %3 pixels) : %4")
            .arg(format).arg(taille.width()).arg(taille.height()).arg(lecteur.errorString());
    return QStringLiteral("image %1 illisible : %2").arg(format, lecteur.errorString());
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

} // namespace

QImage lire_par_qt(const QString &chemin, QByteArray *format_lu)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    const QByteArray entete = fichier.peek(orientation::TAILLE_ENTETE);
    QImageReader lecteur(&fichier);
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
    if (image.isNull() && !format.isEmpty() && lecteur.error() != QImageReader::UnsupportedFormatError)
        throw ErreurLecture(message_qt_illisible(lecteur, format, taille));
    return orientation::redresser(image, orientation::a_appliquer(entete, lecteur.transformation()));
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
    if (ext == QLatin1String(".html") || ext == QLatin1String(".txt"))
        return lecture_texte::_load_text_doc(chemin, ext);
    if (ext == QLatin1String(".svg"))
        return {lecture_svg::_load_svg(chemin)};
    if (OFFICE_EXTS().contains(ext))
        return lecture_office::_load_office(chemin, ext);
    if (lecture_xcf::nom_de_fichier_gimp(chemin))
        return {lecture_xcf::_load_xcf(chemin)};
    if (IMAGERIE_EXTS().contains(ext))
        return {imagerie::_load_via_imagerie(chemin)};

    QImage image;
    QByteArray format_lu;
    try {
        image = lire_par_qt(chemin, &format_lu);
    } catch (const ErreurLecture &) {
        // Qt's guess from a weak signature can be wrong (a TGA looks like a
        // cursor): when it contradicts the name, the image library gets its
        // chance before Qt's reason is told.
        if (!meme_format(ext, format_lu)) {
            try {
                return {imagerie::_load_via_imagerie(chemin)};
            } catch (const pont::Annulation &) {
                throw;
            } catch (const std::exception &) {
            }
        }
        throw;
    }
    if (!image.isNull())
        return {_composite_on_white(image)};
    return format_inconnu::_load_inconnu(chemin, contexte.format_inconnu);
}

} // namespace aiguillage
