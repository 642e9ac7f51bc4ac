#include "aiguillage.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/format_inconnu.h"
#include "import/imagerie.h"
#include "import/lecture_office.h"
#include "import/lecture_pdf.h"
#include "import/lecture_svg.h"
#include "import/lecture_texte.h"
#include "import/lecture_xcf.h"
#include "import/origines.h"
#include "import/pont.h"
#include "printer/driver_velinor.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace aiguillage {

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
    QImageReader lecteur(&fichier);
    lecteur.setDecideFormatFromContent(true);
    lecteur.setAutoTransform(true);
    return lecteur.read();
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
    if (ext == QLatin1String(".xcf"))
        return {lecture_xcf::_load_xcf(chemin)};
    if (IMAGERIE_EXTS().contains(ext))
        return {imagerie::_load_via_imagerie(chemin)};

    const QImage image = lire_par_qt(chemin);
    if (!image.isNull())
        return {_composite_on_white(image)};
    return format_inconnu::_load_inconnu(chemin, contexte.format_inconnu);
}

} // namespace aiguillage
