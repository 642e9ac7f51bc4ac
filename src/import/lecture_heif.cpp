#include "lecture_heif.h"

#include "import/erreurs.h"
#include "import/imagerie.h"
#include "import/rendu.h"

#ifdef VELINOR_LIBHEIF
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <mutex>
#endif

namespace lecture_heif {

#ifdef VELINOR_LIBHEIF
namespace {

struct Liberer {
    void operator()(heif_context *c) const { heif_context_free(c); }
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
    void operator()(heif_image *i) const { heif_image_release(i); }
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};
template <class T>
using Tenu = std::unique_ptr<T, Liberer>;

// libheif's failure told as its cause; its own text goes to the log.
[[noreturn]] void echouer(const heif_error &e, const QString &format)
{
    journaliser(format + QStringLiteral(" : ") + QString::fromUtf8(e.message));
    if (e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype)
        throw ErreurLecture(variante_non_prise_en_charge(format));
    if (e.code == heif_error_Memory_allocation_error || e.subcode == heif_suberror_Security_limit_exceeded)
        throw ErreurLecture(image_trop_grande(format));
    throw ErreurLecture(image_endommagee(format));
}

} // namespace

bool disponible()
{
    return true;
}

namespace {

// The picture's colours: an ICC profile, else primaries named by nclx code
// (a phone's Display P3) with sRGB's curve, which libheif's own RGB keeps.
colorimetrie::Profil profil_de(const heif_image_handle *h)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t n = heif_image_handle_get_raw_color_profile_size(h);
        if (n == 0 || n > size_t(colorimetrie::ICC_MAX))
            return {};
        QByteArray icc(qsizetype(n), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(h, icc.data()).code != heif_error_Ok)
            return {};
        return colorimetrie::Profil::depuis_icc(icc);
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code != heif_error_Ok || !nclx)
        return {};
    colorimetrie::Profil p;
    const auto primaires = nclx->color_primaries;
    if (primaires != heif_color_primaries_ITU_R_BT_709_5 && primaires != heif_color_primaries_unspecified) {
        const double xy[8] = {nclx->color_primary_white_x, nclx->color_primary_white_y,
                              nclx->color_primary_red_x,   nclx->color_primary_red_y,
                              nclx->color_primary_green_x, nclx->color_primary_green_y,
                              nclx->color_primary_blue_x,  nclx->color_primary_blue_y};
        p = colorimetrie::Profil::depuis_primaires(
            xy, primaires == heif_color_primaries_SMPTE_EG_432_1 ? QStringLiteral("Display P3")
                                                                   : QStringLiteral("nclx %1").arg(int(primaires)));
    }
    heif_nclx_color_profile_free(nclx);
    return p;
}

} // namespace

QImage decoder(const QByteArray &octets, const QString &format, colorimetrie::Profil *profil)
{
    static std::once_flag init;
    std::call_once(init, [] { heif_init(nullptr); }); // for good: the library stays up until the end
    Tenu<heif_context> contexte(heif_context_alloc());
    if (!contexte)
        throw ErreurLecture(image_trop_grande(format));
    heif_context_set_maximum_image_size_limit(contexte.get(), int(imagerie::LIMITE_COTE));
    heif_error e = heif_context_read_from_memory_without_copy(contexte.get(), octets.constData(),
                                                              size_t(octets.size()), nullptr);
    if (e.code != heif_error_Ok)
        echouer(e, format);
    heif_image_handle *h = nullptr;
    e = heif_context_get_primary_image_handle(contexte.get(), &h);
    if (e.code != heif_error_Ok)
        echouer(e, format);
    Tenu<heif_image_handle> poignee(h);
    const QSize taille(heif_image_handle_get_width(h), heif_image_handle_get_height(h));
    if (qint64(taille.width()) * taille.height() > qint64(imagerie::LIMITE_SURFACE))
        throw ErreurLecture(image_trop_grande(format, taille));
    verifier_arret();

    // Rotation and mirroring stored in the file are applied, as libheif does by default.
    Tenu<heif_decoding_options> options(heif_decoding_options_alloc());
    heif_image *i = nullptr;
    e = heif_decode_image(h, &i, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    if (e.code != heif_error_Ok)
        echouer(e, format);
    Tenu<heif_image> image(i);
    int pas = 0;
    const uint8_t *plan = heif_image_get_plane_readonly(i, heif_channel_interleaved, &pas);
    const int l = heif_image_get_width(i, heif_channel_interleaved);
    const int ht = heif_image_get_height(i, heif_channel_interleaved);
    if (!plan || l <= 0 || ht <= 0)
        throw ErreurLecture(image_endommagee(format));
    const bool premultiplie = heif_image_handle_is_premultiplied_alpha(h);
    QImage sortie(l, ht, premultiplie ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (sortie.isNull())
        throw ErreurLecture(image_trop_grande(format, QSize(l, ht)));
    for (int y = 0; y < ht; ++y)
        std::memcpy(sortie.scanLine(y), plan + qsizetype(y) * pas, size_t(l) * 4);
    const colorimetrie::Profil propre = profil_de(h);
    if (profil)
        *profil = propre;
    return colorimetrie::en_srgb(rendu::aplatir_sur_blanc(std::move(sortie)), propre);
}

#else

bool disponible()
{
    return false;
}

QImage decoder(const QByteArray &, const QString &format, colorimetrie::Profil *)
{
    throw ErreurLecture(message_composant_manquant(format, QStringLiteral("la bibliothèque libheif")));
}

#endif

} // namespace lecture_heif
