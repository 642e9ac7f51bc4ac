#include "jpeg_abime.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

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

bool endommage(const QByteArray &octets)
{
    if (octets.isEmpty())
        return false;
    jpeg_decompress_struct d;
    Ecoute ecoute;
    d.err = jpeg_std_error(&ecoute.mgr);
    ecoute.mgr.error_exit = erreur;
    ecoute.mgr.emit_message = avertissement;
    ecoute.mgr.output_message = taire;
    jpeg_create_decompress(&d);
    // Nothing that needs destroying lives on this frame: the row below belongs to libjpeg's pool.
    volatile bool lu_en_tete = false;
    if (setjmp(ecoute.sortie)) {
        jpeg_destroy_decompress(&d);
        return lu_en_tete || ecoute.abime;
    }
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(octets.constData()), (unsigned long)(octets.size()));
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
    const bool abime = ecoute.abime;
    jpeg_destroy_decompress(&d);
    return abime;
}

bool fichier_endommage(const QString &chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) && endommage(fichier.readAll());
}

} // namespace jpeg_abime
