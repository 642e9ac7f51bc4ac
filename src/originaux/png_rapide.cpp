/*
 * Encodes and decodes PNGs of the plain kinds (8-bit grey, RGB or RGBA, not interlaced) without
 * Qt's codec. Writing first brings the image into a known pixel layout with a_ecrire. Rangees then
 * picks one filter from a sample of rows and filters every row into a scratch buffer. That buffer
 * is compressed into a single IDAT, placed between IHDR, an optional pHYs and IEND. Reading checks
 * IHDR and every critical chunk's CRC, joins the IDAT data, inflates it with libdeflate in one
 * call, and peindre unfilters the rows straight into the QImage; any unexpected case returns
 * false, an empty array or nullopt.
 */
#include "png_rapide.h"

#include "originaux/deflate_rapide.h"

#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace png_rapide {
namespace {

constexpr std::array<uchar, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum Couleur : uchar { GRIS = 0, RGB = 2, RGBA = 6 };
enum Filtre : uchar { AUCUN, GAUCHE, HAUT, MOYENNE, PAETH };

// Bytes per pixel in a PNG row: grey 1, RGB 3, and 4 for anything else, which here means RGBA.
int octets_par_pixel(Couleur c)
{
    return c == GRIS ? 1 : c == RGB ? 3 : 4;
}

// Stores v big-endian, the byte order of every PNG length, size and CRC field; 13 becomes 00 00 00
// 0D.
void mettre32(uchar *p, quint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

// Inverse of mettre32: reads a big-endian 32-bit field.
quint32 lire32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// The PNG Paeth predictor from left a, above b and upper-left c: returns whichever is nearest to
// a+b-c, with ties going to a, then b. With a=10, b=20, c=15: p=15, the distances are 5, 5 and 0,
// so 15 is returned.
inline uchar paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uchar(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// ---- writing ----

// A row of the image as the PNG's bytes: R G B (A), or grey.
void octets_de_rangee(const QImage &image, int y, Couleur couleur, uchar *sortie)
{
    // Writes w pixels in PNG byte order at sortie, which must hold width ×
    // octets_par_pixel(couleur) bytes.
    const int w = image.width();
    const uchar *ligne = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        // A QRgb is one 32-bit word, so the channels are taken with qRed and its siblings rather
        // than by byte position, whose order in memory depends on endianness.
        const auto *px = reinterpret_cast<const QRgb *>(ligne);
        if (couleur == RGBA) {
            for (int x = 0; x < w; ++x, sortie += 4) {
                sortie[0] = uchar(qRed(px[x]));
                sortie[1] = uchar(qGreen(px[x]));
                sortie[2] = uchar(qBlue(px[x]));
                sortie[3] = uchar(qAlpha(px[x]));
            }
        } else {
            for (int x = 0; x < w; ++x, sortie += 3) {
                sortie[0] = uchar(qRed(px[x]));
                sortie[1] = uchar(qGreen(px[x]));
                sortie[2] = uchar(qBlue(px[x]));
            }
        }
        break;
    }
    // RGBX8888 is stored R G B X in memory; a_ecrire maps it to RGB, so the fourth byte is
    // dropped.
    case QImage::Format_RGBX8888:
        for (int x = 0; x < w; ++x, sortie += 3)
            std::memcpy(sortie, ligne + 4 * x, 3);
        break;
    // BGR888 stores blue first, so each pixel's three bytes are reversed into R G B.
    case QImage::Format_BGR888:
        for (int x = 0; x < w; ++x, sortie += 3) {
            sortie[0] = ligne[3 * x + 2];
            sortie[1] = ligne[3 * x + 1];
            sortie[2] = ligne[3 * x];
        }
        break;
    default: // RGB888, RGBA8888, Grayscale8: already the PNG's bytes
        std::memcpy(sortie, ligne, size_t(w) * octets_par_pixel(couleur));
    }
}

// Applies PNG filter f to row c, using p as the row above, and writes the residues to o. B is the
// number of bytes per pixel, so bytes to the left of the first pixel count as zero. The uchar
// casts wrap the arithmetic modulo 256, and the reader's additions undo this.
template<int B>
void filtrer(Filtre f, const uchar *c, const uchar *p, uchar *o, size_t n)
{
    switch (f) {
    case AUCUN: std::memcpy(o, c, n); break;
    case GAUCHE:
        for (size_t i = 0; i < n; ++i)
            o[i] = uchar(c[i] - (i >= B ? c[i - B] : 0));
        break;
    case HAUT:
        for (size_t i = 0; i < n; ++i)
            o[i] = uchar(c[i] - p[i]);
        break;
    case MOYENNE:
        // The first pixel has no left neighbour, so the average is half the byte above alone.
        for (size_t i = 0; i < B; ++i)
            o[i] = uchar(c[i] - (p[i] >> 1));
        for (size_t i = B; i < n; ++i)
            o[i] = uchar(c[i] - ((c[i - B] + p[i]) >> 1));
        break;
    case PAETH:
        for (size_t i = 0; i < B; ++i)
            o[i] = uchar(c[i] - p[i]);
        for (size_t i = B; i < n; ++i)
            o[i] = uchar(c[i] - paeth(c[i - B], p[i], p[i - B]));
        break;
    }
}

// Chooses the template instance at run time; any count other than 1 or 3 is treated as 4, which
// matches octets_par_pixel.
void filtrer(int octets, Filtre f, const uchar *c, const uchar *p, uchar *o, size_t n)
{
    switch (octets) {
    case 1: filtrer<1>(f, c, p, o, n); break;
    case 3: filtrer<3>(f, c, p, o, n); break;
    default: filtrer<4>(f, c, p, o, n);
    }
}

// The image's rows, one filter for all: the one whose residues are smallest on
// a sample of rows, the usual guess at what packs best, for a fraction of the
// cost of choosing row by row.
class Rangees
{
public:
    // a_ and b_ hold raw rows, zeros_ stands for the row above the first, and essai_ receives
    // trial residues; each is one row of n_ bytes.
    Rangees(const QImage &image, Couleur couleur)
        : image_(image), couleur_(couleur), bpp_(octets_par_pixel(couleur)),
          n_(size_t(image.width()) * size_t(bpp_)), a_(n_), b_(n_), zeros_(n_, 0), essai_(n_)
    {
    }

    Filtre choisir()
    {
        std::array<quint64, 5> somme{};
        const int h = image_.height();
        // Samples about 48 rows. With h=1000, pas=20, and rows 0, 20, …, 980 are tried; images
        // under 96 rows are sampled at every row.
        const int pas = std::max(1, h / 48);
        for (int y = 0; y < h; y += pas) {
            octets_de_rangee(image_, y, couleur_, a_.data());
            // Sampled rows are not consecutive, so the row above is rebuilt each time instead of
            // being carried over from the last iteration.
            if (y > 0)
                octets_de_rangee(image_, y - 1, couleur_, b_.data());
            const uchar *precedente = y > 0 ? b_.data() : zeros_.data();
            for (int f = AUCUN; f <= PAETH; ++f) {
                filtrer(bpp_, Filtre(f), a_.data(), precedente, essai_.data(), n_);
                quint64 s = 0;
                for (size_t i = 0; i < n_; ++i)
                    s += essai_[i] < 128 ? essai_[i] : 256 - essai_[i];
                somme[f] += s;
            }
        }
        // Index of the smallest total; min_element returns the first, so ties go to the lower
        // filter number.
        return Filtre(std::min_element(somme.begin(), somme.end()) - somme.begin());
    }

    /// All rows filtered, each after its filter byte.
    void filtrer_tout(Filtre f, uchar *sortie)
    {
        // The row above is always taken from raw rows, not filtered ones; swapping the two
        // pointers after each row keeps it without a copy. sortie needs height × (n_+1) bytes.
        std::vector<uchar> *courante = &a_, *precedente = &b_;
        for (int y = 0; y < image_.height(); ++y) {
            octets_de_rangee(image_, y, couleur_, courante->data());
            *sortie++ = uchar(f);
            filtrer(bpp_, f, courante->data(), y ? precedente->data() : zeros_.data(), sortie, n_);
            sortie += n_;
            std::swap(courante, precedente);
        }
    }

    size_t octets_par_rangee() const { return n_; }

private:
    // Held by reference: the image must outlive this object.
    const QImage &image_;
    const Couleur couleur_;
    const int bpp_;
    const size_t n_;
    std::vector<uchar> a_, b_, zeros_, essai_;
};

// The image in a form whose rows are the PNG's bytes or a word per pixel; a
// null image when the kind is left to Qt's writer.
QImage a_ecrire(const QImage &image, Couleur &couleur)
{
    // Formats whose rows are already PNG bytes or one QRgb per pixel are returned as they are.
    // Premultiplied and packed formats are converted. Any other format yields a null image, so
    // ecrire returns false.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_BGR888:
        couleur = RGB;
        return image;
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA8888:
        couleur = RGBA;
        return image;
    case QImage::Format_Grayscale8:
        couleur = GRIS;
        return image;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB16:
    case QImage::Format_RGB666:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
        // As Qt's writer does: the straight 8-bit form.
        couleur = image.hasAlphaChannel() ? RGBA : RGB;
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return QImage();
    }
}

// Writes the length, the type, n data bytes and the CRC over type and data, then moves p past
// those 12+n bytes; p must have that room. IEND, with n=0, takes 12 bytes.
void chunk(uchar *&p, const char *type, const uchar *donnees, quint32 n)
{
    mettre32(p, n);
    std::memcpy(p + 4, type, 4);
    if (n)
        std::memcpy(p + 8, donnees, n);
    mettre32(p + 8 + n, libdeflate_crc32(0, p + 4, n + 4));
    p += 12 + n;
}

// ---- reading ----

template<int B>
bool defiltrer(uchar f, const uchar *r, const uchar *p, uchar *c, size_t n)
{
    // Undoes filtrer. Each byte adds back a prediction built from bytes c already rebuilt, so the
    // loop must run left to right. A filter byte above 4 returns false.
    switch (f) {
    case AUCUN: std::memcpy(c, r, n); break;
    case GAUCHE:
        // With no left neighbour, the first pixel's bytes pass through Sub unchanged.
        std::memcpy(c, r, B);
        for (size_t i = B; i < n; ++i)
            c[i] = uchar(r[i] + c[i - B]);
        break;
    case HAUT:
        for (size_t i = 0; i < n; ++i)
            c[i] = uchar(r[i] + p[i]);
        break;
    case MOYENNE:
        for (size_t i = 0; i < B; ++i)
            c[i] = uchar(r[i] + (p[i] >> 1));
        for (size_t i = B; i < n; ++i)
            c[i] = uchar(r[i] + ((c[i - B] + p[i]) >> 1));
        break;
    case PAETH:
        for (size_t i = 0; i < B; ++i)
            c[i] = uchar(r[i] + p[i]);
        for (size_t i = B; i < n; ++i)
            c[i] = uchar(r[i] + paeth(c[i - B], p[i], p[i - B]));
        break;
    default: return false;
    }
    return true;
}

bool defiltrer(int octets, uchar f, const uchar *r, const uchar *p, uchar *c, size_t n)
{
    switch (octets) {
    case 1: return defiltrer<1>(f, r, p, c, n);
    case 3: return defiltrer<3>(f, r, p, c, n);
    default: return defiltrer<4>(f, r, p, c, n);
    }
}

// A w of 0 marks a header that failed the size check.
struct Entete {
    int w = 0;
    int h = 0;
    Couleur couleur = RGB;
    bool simple = false; ///< 8 bits, grey/RGB/RGBA, no interlacing
};

Entete entete(const uchar *d)
{
    Entete e;
    const quint32 w = lire32(d), h = lire32(d + 4);
    // Sizes of zero, or sizes that do not fit a positive int, leave w at 0, which taille reports
    // as an invalid size.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return e;
    e.w = int(w);
    e.h = int(h);
    // IHDR bytes 8 to 12 are bit depth, colour type, compression, filter method and interlace.
    // Only depth 8, colour type 0, 2 or 6, and zeros in the last three count as simple.
    const uchar couleur = d[9];
    e.couleur = Couleur(couleur);
    e.simple = d[8] == 8 && (couleur == GRIS || couleur == RGB || couleur == RGBA) && d[10] == 0 && d[11] == 0
        && d[12] == 0;
    return e;
}

// Owns one libdeflate decompressor for a single decode and frees it on leaving scope; d is null if
// the allocation failed, which lire checks.
struct Decompresseur {
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    ~Decompresseur() { libdeflate_free_decompressor(d); }
};

// One row of colour pixels unfiltered straight into the image's words; the
// row above is read back from the image itself. Pixel by pixel, the three or
// four channels' chains run side by side.
template<int C, Filtre F>
void rangee_couleur(const uchar *r, const QRgb *haut, QRgb *sortie, int w)
{
    // gauche and coin are the left and upper-left values of each channel, zero for the first
    // pixel. When haut is null (the first row), the row above also counts as zero.
    int gauche[4] = {0, 0, 0, 0}, coin[4] = {0, 0, 0, 0};
    for (int x = 0; x < w; ++x, r += C) {
        const QRgb u = haut ? haut[x] : 0;
        const int dessus[4] = {qRed(u), qGreen(u), qBlue(u), qAlpha(u)};
        // Alpha starts at 255, so RGB rows (C=3) come out opaque; C=4 overwrites it.
        int v[4] = {0, 0, 0, 255};
        for (int k = 0; k < C; ++k) {
            int prevu = 0;
            if constexpr (F == GAUCHE)
                prevu = gauche[k];
            else if constexpr (F == HAUT)
                prevu = dessus[k];
            else if constexpr (F == MOYENNE)
                prevu = (gauche[k] + dessus[k]) >> 1;
            else if constexpr (F == PAETH)
                prevu = paeth(gauche[k], dessus[k], coin[k]);
            // The mask wraps the sum as the filter's byte arithmetic does: a residue of 250 plus a
            // prediction of 10 gives 4.
            v[k] = (r[k] + prevu) & 0xFF;
            gauche[k] = v[k];
            // This pixel's value from above becomes the next pixel's upper-left value.
            coin[k] = dessus[k];
        }
        sortie[x] = qRgba(v[0], v[1], v[2], v[3]);
    }
}

// Turns the row's filter byte into a compile-time filter, so the choice is not made again for
// every channel; a byte above 4 returns false.
template<int C>
bool rangee_couleur(uchar f, const uchar *r, const QRgb *haut, QRgb *sortie, int w)
{
    switch (f) {
    case AUCUN: rangee_couleur<C, AUCUN>(r, haut, sortie, w); break;
    case GAUCHE: rangee_couleur<C, GAUCHE>(r, haut, sortie, w); break;
    case HAUT: rangee_couleur<C, HAUT>(r, haut, sortie, w); break;
    case MOYENNE: rangee_couleur<C, MOYENNE>(r, haut, sortie, w); break;
    case PAETH: rangee_couleur<C, PAETH>(r, haut, sortie, w); break;
    default: return false;
    }
    return true;
}

// The rows inflated into `brut` made into the image's pixels. In place, row y
// of the pixels never reaches bytes of the inflated rows not yet read.
bool peindre(const uchar *brut, const Entete &e, QImage &image)
{
    // brut holds h rows, each a filter byte followed by n bytes. Worked in place for RGB with w=2
    // and h=2: each pixel row is 8 bytes and the input starts at offset 2. Row 0 writes bytes 0 to
    // 7 while row 1's input begins at 9.
    const int bpp = octets_par_pixel(e.couleur);
    const size_t n = size_t(e.w) * size_t(bpp);
    if (e.couleur != GRIS) {
        const QRgb *haut = nullptr;
        for (int y = 0; y < e.h; ++y, brut += n + 1) {
            auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
            const bool ok = e.couleur == RGB ? rangee_couleur<3>(brut[0], brut + 1, haut, ligne, e.w)
                                             : rangee_couleur<4>(brut[0], brut + 1, haut, ligne, e.w);
            if (!ok)
                return false;
            haut = ligne;
        }
        return true;
    }
    // Grey rows use the generic unfilter, with a zero row above the first; each finished row of
    // the image then serves as the row above.
    std::vector<uchar> zeros(n, 0);
    const uchar *precedente = zeros.data();
    for (int y = 0; y < e.h; ++y, brut += n + 1) {
        uchar *ligne = image.scanLine(y);
        if (!defiltrer(1, brut[0], brut + 1, precedente, ligne, n))
            return false;
        precedente = ligne;
    }
    return true;
}

} // namespace

// Only the whole 4 KiB pages inside the buffer are advised, and only when they span more than 2
// MiB. Start 0x1234 rounds up to 0x2000, and the end rounds down to a page boundary.
void grandes_pages(void *debut, size_t n)
{
#ifdef Q_OS_LINUX
    const auto adresse = reinterpret_cast<std::uintptr_t>(debut);
    const std::uintptr_t page = 4096, a = (adresse + page - 1) & ~(page - 1), b = (adresse + n) & ~(page - 1);
    if (b > a + (2u << 20))
        madvise(reinterpret_cast<void *>(a), b - a, MADV_HUGEPAGE);
#else
    Q_UNUSED(debut);
    Q_UNUSED(n);
#endif
}

// Uses fresh buffers for a single image; squeeze drops the spare capacity left by the worst-case
// sizing.
QByteArray ecrire(const QImage &image)
{
    QByteArray png, brouillon;
    if (!ecrire(image, png, brouillon))
        return QByteArray();
    png.squeeze();
    return png;
}

bool ecrire(const QImage &source, QByteArray &png, QByteArray &brouillon)
{
    Couleur couleur = RGB;
    const QImage image = a_ecrire(source, couleur);
    if (image.isNull())
        return false;
    Rangees rangees(image, couleur);
    // Each row is one filter byte plus its pixel bytes: a 100×50 RGB image gives 50 × 301 = 15050.
    const size_t n = size_t(image.height()) * (rangees.octets_par_rangee() + 1);
    // One image data chunk holds less than 2 GiB, and the encoder counts positions
    // in 32 bits: beyond, Qt's writer splits the data its own way.
    if (deflate_rapide::borne(n) > 0x7FFFFFFFu - 1024)
        return false;
    // Large pages are advised only when the buffer must grow; a reused buffer keeps its memory.
    if (brouillon.capacity() < qsizetype(n)) {
        brouillon.resize(qsizetype(n));
        grandes_pages(brouillon.data(), n);
    }
    brouillon.resize(qsizetype(n));
    auto *filtrees = reinterpret_cast<uchar *>(brouillon.data());
    rangees.filtrer_tout(rangees.choisir(), filtrees);

    // Signature 8, IHDR 12+13=25, pHYs 12+9=21, the IDAT's 12 framing bytes and IEND 12. Room for
    // pHYs is reserved even when it is not written.
    const size_t entetes = SIGNATURE.size() + 25 + 21 + 12 + 12;
    // Headers plus the room deflate_rapide::borne gives for n input bytes.
    const auto place = qsizetype(entetes + deflate_rapide::borne(n));
    if (png.capacity() < place) {
        png.resize(place);
        grandes_pages(png.data(), size_t(place));
    }
    png.resize(place);
    auto *p = reinterpret_cast<uchar *>(png.data());
    std::memcpy(p, SIGNATURE.data(), SIGNATURE.size());
    p += SIGNATURE.size();
    uchar ihdr[13] = {};
    mettre32(ihdr, quint32(image.width()));
    mettre32(ihdr + 4, quint32(image.height()));
    ihdr[8] = 8;
    ihdr[9] = couleur;
    chunk(p, "IHDR", ihdr, 13);
    // The resolution, as Qt's writer keeps it.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        uchar phys[9];
        mettre32(phys, quint32(image.dotsPerMeterX()));
        mettre32(phys + 4, quint32(image.dotsPerMeterY()));
        phys[8] = 1;
        chunk(p, "pHYs", phys, 9);
    }
    // The data is compressed straight into place after IDAT's 8 bytes of length and type, so the
    // length is filled in once z is known. The CRC covers the type and the data.
    const size_t z = deflate_rapide::zlib(filtrees, n, p + 8);
    mettre32(p, quint32(z));
    std::memcpy(p + 4, "IDAT", 4);
    mettre32(p + 8 + z, libdeflate_crc32(0, p + 4, z + 4));
    p += 12 + z;
    chunk(p, "IEND", nullptr, 0);
    // Trims the worst-case reservation to the bytes actually written.
    png.truncate(p - reinterpret_cast<uchar *>(png.data()));
    return true;
}

QSize taille(const QByteArray &png)
{
    const auto *d = reinterpret_cast<const uchar *>(png.constData());
    // 33 bytes are the signature (8) plus IHDR's length and type (8), data (13) and CRC (4); the
    // first chunk must be a 13-byte IHDR. Its CRC is checked only in lire.
    if (png.size() < 33 || std::memcmp(d, SIGNATURE.data(), 8) != 0 || lire32(d + 8) != 13
        || std::memcmp(d + 12, "IHDR", 4) != 0)
        return QSize();
    const Entete e = entete(d + 16);
    return e.w ? QSize(e.w, e.h) : QSize();
}

std::optional<QImage> lire(const QByteArray &png, QByteArray *brouillon)
{
    const auto *d = reinterpret_cast<const uchar *>(png.constData());
    const size_t taille_png = size_t(png.size());
    // Success here means the signature, the IHDR framing and the sizes are valid, so reads at d+16
    // to d+32 stay inside png.
    if (taille(png).isEmpty())
        return std::nullopt;
    const Entete e = entete(d + 16);
    // CRC over IHDR's type and 13 data bytes (17 bytes from offset 12), stored at offset 29.
    if (!e.simple || libdeflate_crc32(0, d + 12, 17) != lire32(d + 29))
        return std::nullopt;

    // The chunks: any we would have to interpret sends the file to Qt's reader.
    std::vector<std::pair<const uchar *, size_t>> idat;
    int dpm_x = 0, dpm_y = 0;
    bool fin = false;
    // Starts after IHDR and stops at IEND; bytes after IEND are ignored.
    for (size_t pos = 33; !fin;) {
        if (taille_png - pos < 12)
            return std::nullopt;
        // n is compared with the room left instead of being added to pos, so a huge length cannot
        // overflow; passing the check means both the data and the CRC lie inside png.
        const size_t n = lire32(d + pos);
        if (n > taille_png - pos - 12)
            return std::nullopt;
        const uchar *type = d + pos + 4, *donnees = d + pos + 8;
        // A clear bit 5 in the first type letter marks a critical chunk; only critical chunks have
        // their CRC checked.
        const bool critique = !(type[0] & 0x20);
        if (critique && libdeflate_crc32(0, type, n + 4) != lire32(donnees + n))
            return std::nullopt;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.emplace_back(donnees, n);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            fin = true;
        } else if (std::memcmp(type, "pHYs", 4) == 0) {
            // Unit 1 means per metre; other units are ignored, and the values are clamped to int's
            // range.
            if (n == 9 && donnees[8] == 1) {
                dpm_x = int(std::min<quint32>(lire32(donnees), 0x7FFFFFFF));
                dpm_y = int(std::min<quint32>(lire32(donnees + 4), 0x7FFFFFFF));
            }
        } else if (critique || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "gAMA", 4) == 0
                   || std::memcmp(type, "cHRM", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0
                   || std::memcmp(type, "iCCP", 4) == 0) {
            // A palette, transparency, a colour space (Qt's reader notes it in the
            // image) or a chunk unknown to us.
            return std::nullopt;
        }
        pos += 12 + n;
    }
    if (idat.empty())
        return std::nullopt;

    QImage image(e.w, e.h, e.couleur == GRIS ? QImage::Format_Grayscale8
                          : e.couleur == RGB ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    grandes_pages(image.bits(), size_t(image.sizeInBytes()));
    const size_t brut = size_t(e.h) * (size_t(e.w) * size_t(octets_par_pixel(e.couleur)) + 1);
    const size_t pixels = size_t(image.bytesPerLine()) * size_t(e.h);
    // RGB rows inflate into the tail of the pixels themselves; the others need room.
    QByteArray tampon;
    uchar *cible = nullptr;
    // RGB32 rows take 4w bytes and inflated rows 3w+1, so the inflated stream fits at the end of
    // the pixel memory. With w=2 and h=2, pixels is 16 and brut is 14, so cible is at offset 2.
    if (e.couleur == RGB && pixels >= brut) {
        cible = image.bits() + (pixels - brut);
    } else {
        // Grey and RGBA inflate into the caller's brouillon, or into a local buffer, grown only
        // when it is too small.
        QByteArray &place = brouillon ? *brouillon : tampon;
        if (place.capacity() < qsizetype(brut)) {
            place.resize(qsizetype(brut));
            grandes_pages(place.data(), brut);
        }
        place.resize(qsizetype(brut));
        cible = reinterpret_cast<uchar *>(place.data());
    }
    std::vector<uchar> suite;
    const uchar *entree = idat.front().first;
    size_t n_entree = idat.front().second;
    // Several IDAT chunks are joined into one zlib stream so that libdeflate can inflate it in a
    // single call; a lone chunk is read in place.
    if (idat.size() > 1) {
        for (const auto &[p, n] : idat)
            suite.insert(suite.end(), p, p + n);
        entree = suite.data();
        n_entree = suite.size();
    }
    Decompresseur inflateur;
    if (!inflateur.d
        || libdeflate_zlib_decompress(inflateur.d, entree, n_entree, cible, brut, nullptr) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    // Frees the joined copy before unfiltering.
    std::vector<uchar>().swap(suite);
    if (!peindre(cible, e, image))
        return std::nullopt;
    if (dpm_x > 0 && dpm_y > 0) {
        image.setDotsPerMeterX(dpm_x);
        image.setDotsPerMeterY(dpm_y);
    }
    return image;
}

} // namespace png_rapide
