#include "aiguillage.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/icones.h"
#include "import/imagerie.h"
#include "import/lecture_pdf.h"
#include "import/lecture_svg.h"
#include "import/lecture_texte.h"
#include "import/orientation.h"
#include "import/origines.h"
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

QImage lire_par_qt(const QString &chemin)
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
    QImage image = lecteur.read();
    if (image.isNull() && !format.isEmpty() && lecteur.error() != QImageReader::UnsupportedFormatError)
        throw ErreurLecture(message_qt_illisible(lecteur, format, taille));
    return orientation::redresser(image, orientation::a_appliquer(entete, lecteur.transformation()));
}

void format_inconnu(const QString &, const Contexte &)
{
    throw ErreurLecture(QStringLiteral("format de fichier non reconnu"));
}

Resultat charger(const QString &chemin, const Contexte &contexte)
{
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
    // Office documents and .xcf will have readers of their own; until then
    // they go to Qt's reading below, like any other extension.
    if (ext != QLatin1String(".xcf") && IMAGERIE_EXTS().contains(ext))
        return {imagerie::_load_via_imagerie(chemin)};

    const QImage image = lire_par_qt(chemin);
    if (!image.isNull())
        return {_composite_on_white(image)};
    format_inconnu(chemin, contexte);
}

} // namespace aiguillage
