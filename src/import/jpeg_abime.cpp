#include "jpeg_abime.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace jpeg_abime {
namespace {

struct Ecoute {
    jpeg_error_mgr mgr;
    std::jmp_buf sortie;
    bool abime = false;
};

[[noreturn]] void erreur(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<Ecoute *>(c->err)->sortie, 1);
}

// Only the warnings about the data itself: an unknown JFIF revision or an odd
// Adobe marker leave the picture whole.
void avertissement(j_common_ptr c, int niveau)
{
    if (niveau >= 0)
        return;
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        reinterpret_cast<Ecoute *>(c->err)->abime = true;
        break;
    default:
        break;
    }
}

void taire(j_common_ptr) {}

} // namespace

namespace {

/// A decompressor over `octets` whose warnings about the data are heard.
struct Decodeur {
    jpeg_decompress_struct d;
    Ecoute ecoute;

    explicit Decodeur(const QByteArray &octets)
    {
        d.err = jpeg_std_error(&ecoute.mgr);
        ecoute.mgr.error_exit = erreur;
        ecoute.mgr.emit_message = avertissement;
        ecoute.mgr.output_message = taire;
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(octets.constData()),
                     static_cast<unsigned long>(octets.size()));
    }
    ~Decodeur() { jpeg_destroy_decompress(&d); }
    Decodeur(const Decodeur &) = delete;
    Decodeur &operator=(const Decodeur &) = delete;
};

QImage en_32_bits(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

bool endommage(const QByteArray &octets)
{
    if (octets.isEmpty())
        return false;
    Decodeur dec(octets);
    jpeg_decompress_struct &d = dec.d;
    // Nothing that needs destroying lives on this frame: the row below belongs to libjpeg's pool.
    volatile bool lu_en_tete = false;
    if (setjmp(dec.ecoute.sortie))
        return lu_en_tete || dec.ecoute.abime;
    jpeg_read_header(&d, TRUE);
    lu_en_tete = true;
    d.scale_num = 1;
    d.scale_denom = 8;
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    d.do_block_smoothing = FALSE;
    jpeg_start_decompress(&d);
    JSAMPARRAY rang = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                             d.output_width * d.output_components, 1);
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, rang, 1);
    jpeg_finish_decompress(&d);
    return dec.ecoute.abime;
}

std::optional<Reduite> reduite(const QByteArray &octets, const QSize &taille)
{
    if (octets.isEmpty() || taille.isEmpty())
        return std::nullopt;
    Decodeur dec(octets);
    jpeg_decompress_struct &d = dec.d;
    // Reached through a pointer set before the jump point, so that a jump out of libjpeg
    // still finds the image whole to free it.
    const auto tenue = std::make_unique<QImage>();
    QImage &image = *tenue;
    // A fatal error is Qt's too (the same library): no preview, the caller's other routes decide.
    if (setjmp(dec.ecoute.sortie))
        return std::nullopt;
    jpeg_read_header(&d, TRUE);
    if (d.num_components != 1 && d.num_components != 3)
        return std::nullopt;
    const double f = std::min(double(d.image_width) / taille.width(), double(d.image_height) / taille.height());
    d.scale_num = std::clamp(int(std::ceil(8 / f)), 1, 8);
    d.scale_denom = 8;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = TRUE;
    // Grey stays grey until scaled, as Qt's reader keeps it.
    const bool gris = d.num_components == 1;
    d.out_color_space = gris ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    image = QImage(int(d.output_width), int(d.output_height), gris ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    while (d.output_scanline < d.output_height) {
        JSAMPROW rang = image.scanLine(int(d.output_scanline));
        jpeg_read_scanlines(&d, &rang, 1);
    }
    jpeg_finish_decompress(&d);
    if (image.size() != taille)
        image = image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Reduite{en_32_bits(image), dec.ecoute.abime};
}

bool fichier_endommage(const QString &chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) && endommage(fichier.readAll());
}

} // namespace jpeg_abime
