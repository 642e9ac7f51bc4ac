#include "imagerie.h"

#include "import/erreurs.h"
#include "import/icones.h"
#include "import/lecture_heif.h"
#include "import/lecture_raw.h"
#include "import/origines.h"
#include "import/rendu.h"

#include <Magick++.h>

#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <vector>

namespace imagerie {
namespace {

// Formats the library has no signature for: only then does the name decide.
const QStringList &SANS_SIGNATURE()
{
    static const QStringList f = {"ICO", "CUR", "TGA"};
    return f;
}

QString composant_bibliotheque()
{
    return QStringLiteral("la bibliothèque d'images ImageMagick");
}

void initialiser()
{
    static std::once_flag fait;
    static bool pret = false;
    std::call_once(fait, [] {
        try {
            Magick::InitializeMagick(nullptr);
            Magick::ResourceLimits::width(LIMITE_COTE);
            Magick::ResourceLimits::height(LIMITE_COTE);
            Magick::ResourceLimits::area(LIMITE_SURFACE);
            Magick::ResourceLimits::memory(LIMITE_MEMOIRE);
            Magick::ResourceLimits::map(LIMITE_PROJECTION);
            Magick::ResourceLimits::disk(LIMITE_DISQUE);
            pret = true;
        } catch (const std::exception &) {
            pret = false;
        }
    });
    if (!pret)
        throw ErreurLecture(message_composant_manquant(QStringLiteral("image"), composant_bibliotheque()));
}

// The library's text without its program prefix and source location.
QString texte_bibliotheque(const std::exception &e)
{
    QString texte = QString::fromLocal8Bit(e.what());
    const int lieu = texte.indexOf(QLatin1String(" @ "));
    if (lieu >= 0)
        texte.truncate(lieu);
    const int deux_points = texte.indexOf(QLatin1String(": "));
    if (deux_points > 0 && !texte.left(deux_points).contains(QLatin1Char(' ')))
        texte.remove(0, deux_points + 2);
    // Blobs have no file name: drop the empty quote the library leaves for it.
    texte.remove(QLatin1String("`'"));
    return texte.trimmed();
}

// The format's usual name: the library's variants (BMP3, GIF87, TIFF64) are one format to the user.
QString nom_affiche(const QString &format)
{
    for (const char *famille : {"BMP", "GIF", "TIFF"})
        if (format.startsWith(QLatin1String(famille)))
            return QString::fromLatin1(famille);
    return format == QLatin1String("PSB") ? QStringLiteral("PSD") : format;
}

// The library's failure told as its cause; its own text goes to the log.
QString cause(const Magick::Exception &e, const QString &format)
{
    const QString texte = texte_bibliotheque(e);
    journaliser(format + QStringLiteral(" : ") + texte);
    const QString nom = nom_affiche(format);
    // Some coders report a refused size as their own error, in words only.
    if (dynamic_cast<const Magick::ErrorResourceLimit *>(&e) || dynamic_cast<const Magick::WarningResourceLimit *>(&e)
        || texte.contains(QLatin1String("exceeds limit")) || texte.contains(QLatin1String("resource"))
        || texte.contains(QLatin1String("memory allocation failed")))
        return image_trop_grande(nom);
    if (dynamic_cast<const Magick::ErrorMissingDelegate *>(&e)
        || texte.contains(QLatin1String("unsupported"), Qt::CaseInsensitive)
        || texte.contains(QLatin1String("not supported"), Qt::CaseInsensitive))
        return variante_non_prise_en_charge(nom);
    return image_endommagee(nom);
}

void verifier_module(const QString &format)
{
    bool lisible = false;
    try {
        lisible = Magick::CoderInfo(format.toStdString()).isReadable();
    } catch (const std::exception &) {
        lisible = false;
    }
    if (!lisible)
        throw ErreurLecture(message_composant_manquant(
            format, QStringLiteral("le module %1 d'ImageMagick").arg(format)));
}

// RGB and grey export as they are; CMYK, YCbCr (HEIC decodes to it) and any
// other colour space go through the library's conversion to sRGB first.
void vers_rgb(Magick::Image &image)
{
    switch (image.colorSpace()) {
    case Magick::RGBColorspace:
    case Magick::sRGBColorspace:
    case Magick::GRAYColorspace:
    case Magick::Rec601LumaColorspace:
    case Magick::Rec709LumaColorspace:
    case Magick::TransparentColorspace:
        return;
    default:
        image.colorSpace(Magick::sRGBColorspace);
    }
}

QImage exporter(Magick::Image &image)
{
    const int w = int(image.columns());
    const int h = int(image.rows());
    QImage sortie(w, h, QImage::Format_ARGB32);
    if (sortie.isNull())
        throw ErreurLecture(QStringLiteral("mémoire insuffisante pour une image de %1 × %2").arg(w).arg(h));
    // QImage's 32-bit pixels are 0xAARRGGBB words: B, G, R, A in memory on little-endian.
    const char *ordre = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
    image.write(0, 0, size_t(w), size_t(h), ordre, Magick::CharPixel, sortie.bits());
    return sortie;
}

} // namespace

static QImage decoder_par_la_bibliotheque(const QByteArray &octets, const QString &format,
                                          colorimetrie::Profil *profil);

const QStringList &FORMATS_PERMIS()
{
    static const QStringList f = {
        "BMP", "BMP2", "BMP3", "GIF", "GIF87", "ICO", "CUR", "PSD", "PSB",
        "TIFF", "TIFF64", "WEBP", "HEIC", "AVIF", "PNG", "JPEG", "TGA",
        "PBM", "PGM", "PPM", "PNM", "PAM", "PCX", "JP2", "J2K",
    };
    return f;
}

QString format_du_contenu(const QByteArray &octets, const QString &extension)
{
    initialiser();
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    const size_t longueur = std::min<size_t>(size_t(octets.size()), 16384);
    const MagickCore::MagicInfo *info = MagickCore::GetMagicInfo(
        reinterpret_cast<const unsigned char *>(octets.constData()), longueur, exception);
    const char *nom = info ? MagickCore::GetMagicName(info) : nullptr;
    QString format = nom ? QString::fromLatin1(nom) : QString();
    MagickCore::DestroyExceptionInfo(exception);
    const QString indice = extension.mid(extension.startsWith(QLatin1Char('.')) ? 1 : 0).toUpper();
    // An icon's four-byte signature is also how an uncompressed TGA begins: the name decides.
    if ((format == QLatin1String("ICO") || format == QLatin1String("CUR")) && indice == QLatin1String("TGA"))
        return indice;
    if (!format.isEmpty())
        return format;
    return SANS_SIGNATURE().contains(indice) ? indice : QString();
}

QImage decoder(const QByteArray &contenu, const QString &format, colorimetrie::Profil *profil)
{
    // An icon holds one picture per size: the largest is the one worth printing.
    const QByteArray octets = icones::est_icone(format.toLatin1()) ? icones::plus_grande(contenu) : contenu;
    initialiser();
    if (!FORMATS_PERMIS().contains(format))
        throw ErreurLecture(QStringLiteral("format « %1 » refusé par le lecteur d'images").arg(format));
    if ((format == QLatin1String("HEIC") || format == QLatin1String("AVIF")) && lecture_heif::disponible()) {
        // libheif keeps the alpha plane, which this library drops; it stays the way
        // out for what libheif cannot read, but libheif's cause is the one told.
        try {
            return lecture_heif::decoder(octets, format, profil);
        } catch (const ErreurLecture &e) {
            try {
                return decoder_par_la_bibliotheque(octets, format, profil);
            } catch (const ErreurLecture &) {
                throw e;
            }
        }
    }
    return decoder_par_la_bibliotheque(octets, format, profil);
}

namespace {

colorimetrie::Profil profil_de(Magick::Image &image)
{
    const Magick::Blob icc = image.iccColorProfile();
    if (icc.length() == 0 || icc.length() > size_t(colorimetrie::ICC_MAX))
        return {};
    return colorimetrie::Profil::depuis_icc(QByteArray(static_cast<const char *>(icc.data()), qsizetype(icc.length())));
}

// CMYK converted with its profile, or the standard one, never by the
// library's formula; null when the system has no CMYK profile.
QImage cmjn_en_srgb(Magick::Image &image, const colorimetrie::Profil &profil)
{
    if (profil.espace() != colorimetrie::Espace::Cmjn)
        return {};
    const int w = int(image.columns());
    const int h = int(image.rows());
    std::vector<uchar> cmjn;
    try {
        cmjn.resize(size_t(w) * size_t(h) * 4);
    } catch (const std::bad_alloc &) {
        throw ErreurLecture(QStringLiteral("mémoire insuffisante pour une image de %1 × %2").arg(w).arg(h));
    }
    // The library keeps CMYK as ink amounts, an Adobe JPEG's inversion already undone.
    image.write(0, 0, size_t(w), size_t(h), "CMYK", Magick::CharPixel, cmjn.data());
    return colorimetrie::cmjn_en_srgb(cmjn.data(), w, h, qsizetype(w) * 4, false, profil);
}

// The exported pixels in sRGB, by the profile when it fits them.
QImage en_srgb(Magick::Image &image, const colorimetrie::Profil &profil, colorimetrie::Profil *retenu)
{
    const bool gris = image.colorSpace() == Magick::GRAYColorspace;
    vers_rgb(image);
    const bool convient = profil.espace() == (gris ? colorimetrie::Espace::Gris : colorimetrie::Espace::Rgb);
    if (retenu)
        *retenu = convient ? profil : colorimetrie::Profil();
    return colorimetrie::en_srgb(exporter(image), convient ? profil : colorimetrie::Profil());
}

} // namespace

static QImage decoder_par_la_bibliotheque(const QByteArray &octets, const QString &format,
                                          colorimetrie::Profil *profil)
{
    verifier_module(format);
    try {
        // The blob is decoded by the named coder only: no file name, so no
        // prefix, frame range or extension of it can choose another.
        Magick::Blob blob(octets.constData(), size_t(octets.size()));
        Magick::Image image;
        // Warnings are heard during the reading only: a coder that met damage says so
        // with one, and keeps what it could read.
        image.quiet(false);
        image.subImage(0);
        image.subRange(1);
        image.magick(format.toStdString());
        try {
            image.read(blob);
        } catch (const Magick::WarningCorruptImage &w) {
            journaliser(format + QStringLiteral(" : ") + texte_bibliotheque(w));
            signaler_degat(image_abimee_placee(nom_affiche(format)));
        } catch (const Magick::Warning &w) {
            journaliser(format + QStringLiteral(" : ") + texte_bibliotheque(w));
        }
        image.quiet(true);
        if (!image.isValid() || image.columns() == 0 || image.rows() == 0)
            throw ErreurLecture(image_endommagee(nom_affiche(format)));
        image.autoOrient();
        const colorimetrie::Profil propre = profil_de(image);
        if (image.colorSpace() == Magick::CMYKColorspace) {
            const colorimetrie::Profil cmjn = propre.espace() == colorimetrie::Espace::Cmjn ? propre : colorimetrie::cmjn_standard();
            QImage converti = cmjn_en_srgb(image, cmjn);
            if (!converti.isNull()) {
                if (profil)
                    *profil = cmjn;
                return converti;
            }
        }
        return rendu::aplatir_sur_blanc(en_srgb(image, propre, profil));
    } catch (const ErreurLecture &) {
        throw;
    } catch (const Magick::Exception &e) {
        throw ErreurLecture(cause(e, format));
    } catch (const std::bad_alloc &) {
        throw ErreurLecture(image_trop_grande(nom_affiche(format)));
    }
}

namespace {

// An XBM's declarations, before the array's brace, without their C comments.
QString declarations_xbm(const QByteArray &octets)
{
    const qsizetype accolade = octets.indexOf('{');
    static const QRegularExpression commentaire(QStringLiteral("/\\*.*?\\*/|//[^\\n]*"),
                                                QRegularExpression::DotMatchesEverythingOption);
    return QString::fromLatin1(octets.left(accolade < 0 ? 0 : accolade)).remove(commentaire);
}

} // namespace

bool est_xbm_x10(const QByteArray &tete)
{
    if (!tete.contains('{'))
        return false;
    const QString declarations = declarations_xbm(tete);
    static const QRegularExpression forme(QStringLiteral("^\\s*#define\\s.*\\bshort\\s+\\S*\\s*\\[\\s*\\]\\s*=\\s*$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return forme.match(declarations.startsWith(QChar(0xEF)) ? declarations.mid(3) : declarations).hasMatch();
}

QImage lire_xbm_x10(const QByteArray &octets)
{
    static const QRegularExpression cote(QStringLiteral("#define\\s+(?:\\S*_)?(width|height)\\s+(\\d+)"));
    int l = 0, h = 0;
    const qsizetype accolade = octets.indexOf('{');
    const QString tete = declarations_xbm(octets);
    for (auto m = cote.globalMatch(tete); m.hasNext();) {
        const QRegularExpressionMatch d = m.next();
        (d.captured(1) == QLatin1String("width") ? l : h) = d.captured(2).toInt();
    }
    if (l <= 0 || h <= 0)
        throw ErreurLecture(image_endommagee(QStringLiteral("XBM")));
    if (!budget_pixels::accepte(QSize(l, h)))
        throw ErreurLecture(image_trop_grande(QStringLiteral("XBM"), QSize(l, h)));
    // Each word holds 16 pixels, its low byte first; X11 rows end on a byte.
    static const QRegularExpression mot(QStringLiteral("0[xX]([0-9a-fA-F]{1,4})"));
    const qsizetype mots_par_ligne = (l + 15) / 16, octets_par_ligne = (l + 7) / 8;
    QByteArray x11 = QStringLiteral("#define x_width %1\n#define x_height %2\nstatic char x_bits[] = {\n")
                         .arg(l).arg(h).toLatin1();
    QByteArrayList valeurs;
    // Reserved for the words the file can hold, not for the size it declares.
    valeurs.reserve(std::min<qsizetype>(octets_par_ligne * h, octets.size() / 3));
    const auto hex = [](uint octet) { return "0x" + QByteArray::number(octet, 16).rightJustified(2, '0'); };
    qsizetype n = 0;
    const QString corps = QString::fromLatin1(octets.mid(accolade));
    for (auto m = mot.globalMatch(corps); m.hasNext() && n < mots_par_ligne * h; ++n) {
        const uint v = m.next().captured(1).toUInt(nullptr, 16);
        valeurs << hex(v & 0xFF);
        if (2 * (n % mots_par_ligne) + 1 < octets_par_ligne)
            valeurs << hex(v >> 8);
    }
    if (n < mots_par_ligne * h)
        throw ErreurLecture(image_endommagee(QStringLiteral("XBM")));
    x11 += valeurs.join(',') + "};\n";
    QImage image = QImage::fromData(x11, "XBM");
    if (image.isNull())
        throw ErreurLecture(image_endommagee(QStringLiteral("XBM")));
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage _load_via_imagerie(const QString &chemin, colorimetrie::Profil *profil)
{
    const QString ext = origines::extension(chemin);
    const QByteArray octets = lire_tout(chemin);
    if (lecture_raw::RAW_EXTS().contains(ext)) {
        try {
            // LibRaw develops into sRGB (its default output space): nothing to convert.
            return lecture_raw::developper(octets);
        } catch (const std::exception &) {
            // Not developable: whatever image the file holds will do.
        }
        verifier_arret();
        const QImage apercu = lecture_raw::apercu_integre(octets);
        if (!apercu.isNull())
            return apercu;
    }
    const QString format = format_du_contenu(octets, ext);
    if (format.isEmpty())
        throw ErreurLecture(QStringLiteral("format d'image non reconnu"));
    return decoder(octets, format, profil);
}

} // namespace imagerie
