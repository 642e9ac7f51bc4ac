/*
 * Finds the colour profile a JPEG or PNG declares, builds it with LittleCMS, and converts pixels
 * from that profile to sRGB. Profiles are shared by SHA-1 fingerprint in a small locked set, and a
 * default Profil with no data stands for sRGB throughout. For each profile, construire decides the
 * cheapest route: no work when the profile is within a level of sRGB, a 256-entry table for grey,
 * Qt's own conversion when it matches LittleCMS, and the LittleCMS transform otherwise. vers_srgb
 * and the CMYK decoders split large pictures into row stripes across threads. They share each
 * transform, which is made without a cache, so none of them changes it.
 */
#include "couleur.h"

#include "originaux/budget_pixels.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <libdeflate.h>

namespace colorimetrie {

// Qt's 32-bit pixels are 0xAARRGGBB words: B, G, R, A in memory on little-endian.
static const cmsUInt32Number FORMAT_QT =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;

struct Profil::Donnees {
    QByteArray icc;
    // The SHA-1 of `icc`, the key under which depuis_icc shares this data.
    QByteArray empreinte;
    QString description;
    Espace espace = Espace::Rgb;
    // Set when converting would move no channel by more than one level; vers_srgb then leaves the
    // pixels alone, and no transform is kept.
    bool srgb = false;
    /// From the profile's space to sRGB in Qt's 32-bit order; shared by every
    /// thread (made without its one-pixel cache, the only state a transform changes).
    cmsHTRANSFORM transformation = nullptr;
    /// A grey profile as a table: every grey level's sRGB colour.
    std::array<QRgb, 256> gris{};
    /// The same RGB profile as Qt's, when Qt's conversion gives LittleCMS's
    /// colours (a matrix profile, as cameras and phones write): three times
    /// faster, which a load of a few hundred photos feels.
    QColorSpace qt;

    // The transform is null for grey profiles and for RGB profiles found equal to sRGB; construire
    // frees it at once in those cases.
    ~Donnees()
    {
        if (transformation)
            cmsDeleteTransform(transformation);
    }
};

// Lets the free functions below reach the private data behind a Profil, and make a Profil from
// shared data.
struct Acces {
    static Profil faire(std::shared_ptr<const Profil::Donnees> d) { return Profil(std::move(d)); }
    static const Profil::Donnees *donnees(const Profil &p) { return p.d_.get(); }
};

namespace {

// Closes a LittleCMS profile when it goes out of scope; copying is deleted so that a handle is
// never closed twice.
struct ProfilCms {
    cmsHPROFILE h = nullptr;
    explicit ProfilCms(cmsHPROFILE p) : h(p) {}
    ~ProfilCms()
    {
        if (h)
            cmsCloseProfile(h);
    }
    ProfilCms(const ProfilCms &) = delete;
    ProfilCms &operator=(const ProfilCms &) = delete;
};

// Made once per distinct profile: a handful is the rule, so the set is small;
// a run of files each with its own profile only costs their making again.
constexpr int PROFILS_GARDES = 64;

// Guards profils_faits. The set also keeps a null entry for bytes that made no profile, so that a
// failing profile is not built again.
QMutex verrou_profils;
QHash<QByteArray, std::shared_ptr<const Profil::Donnees>> &profils_faits()
{
    static QHash<QByteArray, std::shared_ptr<const Profil::Donnees>> h;
    return h;
}

// A new profile on each call, closed by the ProfilCms that takes it.
cmsHPROFILE srgb_cms()
{
    return cmsCreate_sRGBProfile();
}

QString description_de(cmsHPROFILE h)
{
    char texte[256] = {};
    // At most 255 characters plus the NUL; an empty or blank description becomes "profil sans
    // nom".
    const cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", texte, sizeof texte);
    QString d = n > 0 ? QString::fromLatin1(texte).trimmed() : QString();
    return d.isEmpty() ? QStringLiteral("profil sans nom") : d;
}

// Sample colours: a cube of six levels a side, then the greys.
std::vector<quint32> echantillons()
{
    // 216 cube colours (levels 0, 51, …, 255) followed by 52 greys (0, 5, …, 255): 268 samples in
    // all.
    std::vector<quint32> e;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51)
                e.push_back(qRgb(r, g, b));
    for (int v = 0; v < 256; v += 5)
        e.push_back(qRgb(v, v, v));
    return e;
}

bool a_un_niveau(const quint32 *a, const quint32 *b, size_t n)
{
    // Only red, green and blue are compared; alpha plays no part.
    for (size_t i = 0; i < n; ++i)
        if (std::abs(qRed(a[i]) - qRed(b[i])) > 1 || std::abs(qGreen(a[i]) - qGreen(b[i])) > 1
            || std::abs(qBlue(a[i]) - qBlue(b[i])) > 1)
            return false;
    return true;
}

// Whether the transform leaves every sample colour within one level: an sRGB
// profile under another name, which then costs nothing.
bool egale_srgb(cmsHTRANSFORM t)
{
    const std::vector<quint32> e = echantillons();
    std::vector<quint32> sortie(e.size());
    cmsDoTransform(t, e.data(), sortie.data(), cmsUInt32Number(e.size()));
    return a_un_niveau(e.data(), sortie.data(), e.size());
}

// Qt's reading of the profile when its conversion matches LittleCMS's within a
// level on every sample; invalid otherwise (a table profile, which Qt refuses).
QColorSpace meme_par_qt(const QByteArray &icc, cmsHTRANSFORM t)
{
    const QColorSpace espace = QColorSpace::fromIccProfile(icc);
    if (!espace.isValid())
        return {};
    const std::vector<quint32> e = echantillons();
    std::vector<quint32> attendu(e.size());
    cmsDoTransform(t, e.data(), attendu.data(), cmsUInt32Number(e.size()));
    // The samples as one row of RGB32 pixels; the copy gives the image its own buffer, so the
    // conversion never writes into `e`.
    QImage image(reinterpret_cast<const uchar *>(e.data()), int(e.size()), 1, QImage::Format_RGB32);
    image = image.copy();
    image.setColorSpace(espace);
    image.convertToColorSpace(QColorSpace::SRgb);
    // A conversion that changes the pixel format cannot be compared word by word, so Qt's route is
    // refused.
    if (image.format() != QImage::Format_RGB32)
        return {};
    return a_un_niveau(reinterpret_cast<const quint32 *>(image.constBits()), attendu.data(), e.size()) ? espace
                                                                                                      : QColorSpace();
}

std::shared_ptr<Profil::Donnees> construire(const QByteArray &icc, const QByteArray &empreinte)
{
    const ProfilCms p(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!p.h)
        return nullptr;
    const cmsProfileClassSignature classe = cmsGetDeviceClass(p.h);
    // Device links, abstract profiles and named colours describe no device space that could be
    // converted to sRGB.
    if (classe == cmsSigLinkClass || classe == cmsSigAbstractClass || classe == cmsSigNamedColorClass)
        return nullptr;
    auto d = std::make_shared<Profil::Donnees>();
    cmsUInt32Number format;
    // Only RGB, grey and CMYK profiles are accepted; the input format follows from the space, and
    // the output is always Qt's 32-bit order.
    switch (cmsGetColorSpace(p.h)) {
    case cmsSigRgbData:
        d->espace = Espace::Rgb;
        format = FORMAT_QT;
        break;
    case cmsSigGrayData:
        d->espace = Espace::Gris;
        format = TYPE_GRAY_8;
        break;
    case cmsSigCmykData:
        d->espace = Espace::Cmjn;
        format = TYPE_CMYK_8;
        break;
    default:
        return nullptr;
    }
    const ProfilCms srgb(srgb_cms());
    // In place, the alpha bytes are left as they are: LittleCMS writes colour only.
    const cmsUInt32Number drapeaux = cmsFLAGS_NOCACHE;
    cmsHTRANSFORM t = cmsCreateTransform(p.h, format, srgb.h, FORMAT_QT, INTENT_PERCEPTUAL, drapeaux);
    if (!t)
        return nullptr;
    d->icc = icc;
    d->empreinte = empreinte;
    d->description = description_de(p.h);
    // A grey profile is run once over all 256 levels, and the transform is then freed. Each result
    // is made opaque. The profile counts as sRGB when every level v lands within one of (v, v, v);
    // for example, 128 becoming (129, 128, 128) still counts.
    if (d->espace == Espace::Gris) {
        std::array<quint8, 256> niveaux;
        for (int v = 0; v < 256; ++v)
            niveaux[size_t(v)] = quint8(v);
        std::array<quint32, 256> couleurs{};
        cmsDoTransform(t, niveaux.data(), couleurs.data(), 256);
        cmsDeleteTransform(t);
        bool identite = true;
        for (int v = 0; v < 256; ++v) {
            d->gris[size_t(v)] = 0xFF000000u | couleurs[size_t(v)];
            const QRgb c = d->gris[size_t(v)];
            identite = identite && std::abs(qRed(c) - v) <= 1 && std::abs(qGreen(c) - v) <= 1
                       && std::abs(qBlue(c) - v) <= 1;
        }
        d->srgb = identite;
        return d;
    }
    // CMYK is never tested against sRGB here, so a CMYK profile always keeps its transform.
    if (d->espace == Espace::Rgb && egale_srgb(t)) {
        cmsDeleteTransform(t);
        d->srgb = true;
        return d;
    }
    d->transformation = t;
    // Tried for every space that reaches this point; vers_srgb uses it only for RGB.
    d->qt = meme_par_qt(icc, t);
    return d;
}

QByteArray empreinte_de(const QByteArray &icc)
{
    return QCryptographicHash::hash(icc, QCryptographicHash::Sha1);
}

// `travail(debut, fin)` over the rows of `hauteur`, in stripes on every core for a large picture.
template <typename F>
void en_bandes(int hauteur, qint64 pixels, F travail)
{
    const int coeurs = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Pictures under a million pixels, a single core, or fewer than two rows per core run on the
    // calling thread alone.
    if (pixels < 1'000'000 || coeurs == 1 || hauteur < 2 * coeurs) {
        travail(0, hauteur);
        return;
    }
    std::vector<std::thread> aides;
    // Example: 1000 rows on 8 cores gives stripes of 125 rows. Helpers take rows 125 to 1000 in
    // seven stripes, and the caller takes 0 to 125.
    const int pas = (hauteur + coeurs - 1) / coeurs;
    for (int k = 1; k < coeurs; ++k) {
        const int debut = k * pas, fin = std::min(hauteur, debut + pas);
        if (debut < fin)
            aides.emplace_back([=] { travail(debut, fin); });
    }
    // The caller works its own first stripe while the helpers run, and joins them all before
    // returning.
    travail(0, std::min(hauteur, pas));
    for (std::thread &t : aides)
        t.join();
}

} // namespace

Profil Profil::depuis_icc(const QByteArray &icc)
{
    // An ICC header alone is 128 bytes, so shorter data cannot be a profile. Empty or oversized
    // bytes give the default Profil, which is sRGB.
    if (icc.size() < 128 || icc.size() > ICC_MAX)
        return {};
    const QByteArray empreinte = empreinte_de(icc);
    {
        QMutexLocker l(&verrou_profils);
        if (const auto it = profils_faits().constFind(empreinte); it != profils_faits().constEnd())
            return it.value() ? Profil(it.value()) : Profil();
    }
    // Built outside the lock, so that other threads are not held up while LittleCMS works.
    std::shared_ptr<const Donnees> d = construire(icc, empreinte);
    QMutexLocker l(&verrou_profils);
    auto &faits = profils_faits();
    // At 64 entries the whole set is cleared; Profils already handed out keep their data through
    // the shared pointer.
    if (faits.size() >= PROFILS_GARDES)
        faits.clear();
    // Another thread may have made it meanwhile: one shared copy.
    const auto it = faits.constFind(empreinte);
    if (it != faits.constEnd())
        d = it.value();
    else
        faits.insert(empreinte, d);
    return d ? Profil(d) : Profil();
}

namespace {

// A matrix profile from white and primaries (x, y pairs) and one curve for the
// three channels, named `nom`, as ICC bytes; empty when they make none.
QByteArray profil_matrice(const double *xy, cmsToneCurve *courbe, const QString &nom)
{
    // Each of the eight coordinates must lie strictly between 0 and 1.5, or no profile is made;
    // the empty result becomes sRGB in depuis_icc.
    for (int i = 0; i < 8; ++i)
        if (!(xy[i] > 0 && xy[i] < 1.5))
            return {};
    const cmsCIExyY blanc{xy[0], xy[1], 1.0};
    const cmsCIExyYTRIPLE primaires{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
    cmsToneCurve *courbes[3] = {courbe, courbe, courbe};
    const ProfilCms p(cmsCreateRGBProfile(&blanc, &primaires, courbes));
    if (!p.h)
        return {};
    // Names the profile, so that description_de reads `nom` back from it.
    if (cmsMLU *mlu = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(mlu, "en", "US", nom.toLatin1().constData());
        cmsWriteTag(p.h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    // Saved in two passes: the first asks only for the size, which must fit within ICC_MAX before
    // any buffer is allocated.
    cmsUInt32Number taille = 0;
    if (!cmsSaveProfileToMem(p.h, nullptr, &taille) || taille == 0 || taille > ICC_MAX)
        return {};
    QByteArray icc(qsizetype(taille), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(p.h, icc.data(), &taille))
        return {};
    return icc;
}

} // namespace

Profil Profil::depuis_gamma(double gamma, const double *c)
{
    // Example: gamma 0.45455 gives a decoding exponent of 2.2 and the name "Gamma 2.20 (PNG)".
    if (!(gamma > 0.01 && gamma < 100))
        return {};
    // PNG's own defaults when there is no cHRM: sRGB's primaries and D65.
    static const double SRGB[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    // gAMA is the encoding exponent: the decoding curve is its inverse.
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 1.0 / gamma);
    if (!courbe)
        return {};
    const QByteArray icc =
        profil_matrice(c ? c : SRGB, courbe, QStringLiteral("Gamma %1 (PNG)").arg(1.0 / gamma, 0, 'f', 2));
    cmsFreeToneCurve(courbe);
    // Empty bytes from profil_matrice give the default Profil, which is sRGB.
    return depuis_icc(icc);
}

Profil Profil::depuis_primaires(const double *c, const QString &nom)
{
    // sRGB's curve: a power of 2.4 with a straight foot.
    const cmsFloat64Number parametres[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Parametric curve type 4 takes the exponent, the two coefficients of the power segment, the
    // slope of the straight segment and the input value where the two segments meet.
    cmsToneCurve *courbe = cmsBuildParametricToneCurve(nullptr, 4, parametres);
    if (!courbe)
        return {};
    const QByteArray icc = profil_matrice(c, courbe, nom);
    cmsFreeToneCurve(courbe);
    return depuis_icc(icc);
}

bool Profil::srgb() const
{
    // No data means sRGB.
    return !d_ || d_->srgb;
}

QByteArray Profil::icc() const
{
    return d_ ? d_->icc : QByteArray();
}

QString Profil::description() const
{
    return d_ ? d_->description : QStringLiteral("sRGB");
}

Espace Profil::espace() const
{
    return d_ ? d_->espace : Espace::Rgb;
}

int Profil::canaux() const
{
    // Grey has 1 channel and CMYK has 4; RGB and the default sRGB have 3.
    switch (espace()) {
    case Espace::Gris:
        return 1;
    case Espace::Cmjn:
        return 4;
    default:
        return 3;
    }
}

QByteArray Profil::empreinte() const
{
    return d_ ? d_->empreinte : QByteArray();
}

InfosJpeg lire_jpeg(const QByteArray &octets)
{
    InfosJpeg infos;
    const auto *o = reinterpret_cast<const quint8 *>(octets.constData());
    const qsizetype n = octets.size();
    // Anything not starting with the JPEG start-of-image marker gives empty information.
    if (n < 4 || o[0] != 0xFF || o[1] != 0xD8)
        return infos;
    // Chunks by sequence number (1..count); a damaged set gives no profile.
    std::map<int, QByteArray> morceaux;
    int total = 0;
    bool abime = false;
    qsizetype taille_icc = 0;
    qsizetype p = 2;
    // Walks marker segments for at most 4096 segments, and stops at the start of scan or the end
    // of image, where no header data follows.
    for (int segments = 0; segments < 4096 && p + 4 <= n; ++segments) {
        if (o[p] != 0xFF)
            break;
        const quint8 marqueur = o[p + 1];
        if (marqueur == 0xFF) { // fill byte
            ++p;
            continue;
        }
        // Start of image, the restart markers and TEM have no length field: only their two marker
        // bytes are skipped.
        if (marqueur == 0xD8 || (marqueur >= 0xD0 && marqueur <= 0xD7) || marqueur == 0x01) {
            p += 2;
            continue;
        }
        if (marqueur == 0xDA || marqueur == 0xD9)
            break;
        // The big-endian length counts its own two bytes; a segment that runs past the end of the
        // data stops the walk.
        const int longueur = (o[p + 2] << 8) | o[p + 3];
        if (longueur < 2 || p + 2 + longueur > n)
            break;
        const quint8 *donnees = o + p + 4;
        const int taille = longueur - 2;
        // An APP2 ICC chunk begins with the 12-byte signature, then a sequence number and a chunk
        // count, so its profile bytes start at offset 14.
        if (marqueur == 0xE2 && taille >= 14 && std::memcmp(donnees, "ICC_PROFILE\0", 12) == 0) {
            const int rang = donnees[12], compte = donnees[13];
            // A zero or out-of-range number, a count that disagrees with earlier chunks, or a
            // repeated number marks the whole set as damaged. The walk goes on, but no profile is
            // returned.
            if (compte == 0 || rang == 0 || rang > compte || (total && compte != total) || morceaux.count(rang))
                abime = true;
            else {
                total = compte;
                taille_icc += taille - 14;
                if (taille_icc > ICC_MAX)
                    abime = true;
                else
                    morceaux[rang] = QByteArray(reinterpret_cast<const char *>(donnees + 14), taille - 14);
            }
        } else if (marqueur == 0xEE && taille >= 5 && std::memcmp(donnees, "Adobe", 5) == 0) {
            infos.adobe = true;
        } else if (marqueur >= 0xC0 && marqueur <= 0xCF && marqueur != 0xC4 && marqueur != 0xC8
                   && marqueur != 0xCC && taille >= 6) {
            infos.composantes = donnees[5];
        }
        p += 2 + longueur;
    }
    // std::map yields chunks in sequence order. A gap leaves fewer chunks than the count: for
    // example, a count of 3 with only chunks 1 and 3 gives no profile.
    if (!abime && total > 0 && int(morceaux.size()) == total) {
        infos.icc.reserve(taille_icc);
        for (const auto &[rang, morceau] : morceaux)
            infos.icc += morceau;
    }
    return infos;
}

namespace {

// zlib data inflated, within ICC_MAX; empty when damaged or larger.
QByteArray inflater(const char *donnees, qsizetype taille)
{
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    if (!d)
        return {};
    QByteArray sortie;
    // The output room quadruples from 64 KiB while it stays within ICC_MAX, and each try inflates
    // again from the start.
    for (qsizetype capacite = 64 * 1024; capacite <= ICC_MAX; capacite *= 4) {
        sortie.resize(capacite);
        size_t lus = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress(d, donnees, size_t(taille), sortie.data(), size_t(capacite), &lus);
        if (r == LIBDEFLATE_SUCCESS) {
            sortie.resize(qsizetype(lus));
            libdeflate_free_decompressor(d);
            return sortie;
        }
        // Any failure other than lack of room ends the attempts at once.
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;
    }
    libdeflate_free_decompressor(d);
    return {};
}

} // namespace

InfosPng lire_png(const QByteArray &octets)
{
    InfosPng infos;
    const char *o = octets.constData();
    const qsizetype n = octets.size();
    // Without the 8-byte PNG signature the information stays empty.
    if (n < 8 || std::memcmp(o, "\x89PNG\r\n\x1a\n", 8) != 0)
        return infos;
    qsizetype p = 8;
    // Each chunk has a 4-byte length, a 4-byte type, its data and a 4-byte CRC: 12 bytes besides
    // the data.
    for (int morceaux = 0; morceaux < 4096 && p + 12 <= n; ++morceaux) {
        const quint32 longueur = qFromBigEndian<quint32>(o + p);
        // A declared length that runs past the remaining bytes stops the walk.
        if (longueur > quint32(n - p - 12))
            break;
        const QByteArrayView type(o + p + 4, 4);
        const char *d = o + p + 8;
        // Colour chunks come before the image data, so the walk ends at the first IDAT or IEND.
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "iCCP" && infos.icc.isEmpty()) {
            // name (1-79 bytes), NUL, method 0, then zlib data.
            const qsizetype fin_nom = QByteArrayView(d, std::min<qsizetype>(longueur, 81)).indexOf('\0');
            if (fin_nom >= 1 && fin_nom + 2 <= qsizetype(longueur) && d[fin_nom + 1] == 0)
                infos.icc = inflater(d + fin_nom + 2, qsizetype(longueur) - fin_nom - 2);
        } else if (type == "sRGB" && longueur == 1) {
            infos.srgb = true;
        } else if (type == "gAMA" && longueur == 4) {
            // gAMA is stored times 100000: 45455 becomes 0.45455.
            infos.gamma = qFromBigEndian<quint32>(d) / 100000.0;
        } else if (type == "cHRM" && longueur == 32) {
            std::array<double, 8> c;
            for (int i = 0; i < 8; ++i)
                c[size_t(i)] = qFromBigEndian<quint32>(d + 4 * i) / 100000.0;
            infos.chromaticites = c;
        }
        p += 12 + qsizetype(longueur);
    }
    return infos;
}

Profil profil_jpeg(const QByteArray &octets)
{
    const InfosJpeg infos = lire_jpeg(octets);
    const Profil p = Profil::depuis_icc(infos.icc);
    // Chosen by the frame's component count. CMYK takes its own CMYK profile or else the standard
    // one; grey and RGB keep their profile only when its space matches, and fall back to sRGB
    // otherwise. Any other count gives sRGB.
    switch (infos.composantes) {
    case 4:
        return p.espace() == Espace::Cmjn && !p.icc().isEmpty() ? p : cmjn_standard();
    case 1:
        return p.espace() == Espace::Gris ? p : Profil();
    case 3:
        return p.espace() == Espace::Rgb ? p : Profil();
    default:
        return {};
    }
}

Profil profil_png(const QByteArray &octets)
{
    const InfosPng infos = lire_png(octets);
    // An embedded profile wins over the gAMA and cHRM chunks, unless it is CMYK.
    if (!infos.icc.isEmpty()) {
        const Profil p = Profil::depuis_icc(infos.icc);
        // A PNG's pixels are grey or RGB; a CMYK profile cannot describe them.
        if (p.espace() != Espace::Cmjn)
            return p;
    }
    if (infos.srgb)
        return {};
    // A gamma of 1/2.2 with sRGB's primaries (or none named) is how most
    // writers say sRGB without its chunk: taken as sRGB, as browsers do.
    static const std::array<double, 8> SRGB = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const bool primaires_srgb = !infos.chromaticites
        || std::equal(SRGB.begin(), SRGB.end(), infos.chromaticites->begin(),
                      [](double a, double b) { return std::abs(a - b) < 0.01; });
    // Example: gamma 0.45455 within 0.0005 with sRGB primaries gives sRGB, while gamma 0.5 builds
    // a profile with a decoding exponent of 2.0.
    if (primaires_srgb && std::abs(infos.gamma - 0.45455) < 0.0005)
        return {};
    // A gamma of 0 means no gAMA chunk was read, so primaries alone give sRGB.
    if (infos.gamma > 0)
        return Profil::depuis_gamma(infos.gamma, infos.chromaticites ? infos.chromaticites->data() : nullptr);
    return {};
}

Profil profil_qt(const QColorSpace &espace)
{
    // An invalid space or Qt's own sRGB needs no profile.
    if (!espace.isValid() || espace == QColorSpace(QColorSpace::SRgb))
        return {};
    const Profil p = Profil::depuis_icc(espace.iccProfile());
    return p.espace() == Espace::Cmjn ? Profil() : p;
}

Profil cmjn_standard()
{
    // Searched once, on the first call; the Windows path, when WINDIR is set, is tried first. When
    // no file gives a CMYK profile, the result is the default Profil, for which the CMYK decoders
    // return a null image.
    static const Profil standard = [] {
        QStringList chemins = {QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"),
                               QStringLiteral("/usr/share/ghostscript/iccprofiles/default_cmyk.icc"),
                               QStringLiteral("/usr/local/share/ghostscript/iccprofiles/default_cmyk.icc")};
        const QString windows = qEnvironmentVariable("WINDIR");
        if (!windows.isEmpty())
            chemins.prepend(windows + QStringLiteral("/System32/spool/drivers/color/RSWOP.icm"));
        for (const QString &chemin : chemins) {
            QFile f(chemin);
            if (!f.open(QIODevice::ReadOnly) || f.size() > ICC_MAX)
                continue;
            const Profil p = Profil::depuis_icc(f.readAll());
            if (p.espace() == Espace::Cmjn)
                return p;
        }
        return Profil();
    }();
    return standard;
}

void vers_srgb(QImage &image, const Profil &profil)
{
    const Profil::Donnees *d = Acces::donnees(profil);
    // A null image, an sRGB profile, or a profile that kept no transform because it is within a
    // level of sRGB leaves the pixels unchanged. CMYK is left to the CMYK decoders.
    if (image.isNull() || !d || d->srgb || d->espace == Espace::Cmjn)
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = image.width();
    uchar *bits = image.bits();
    const qsizetype ligne = image.bytesPerLine();
    if (d->espace == Espace::Gris) {
        // The picture is grey, so green alone gives the level; the table gives its sRGB colour,
        // and each pixel keeps its own alpha.
        en_bandes(image.height(), qint64(w) * image.height(), [=](int debut, int fin) {
            for (int y = debut; y < fin; ++y) {
                auto *px = reinterpret_cast<QRgb *>(bits + y * ligne);
                for (int x = 0; x < w; ++x)
                    px[x] = (px[x] & 0xFF000000u) | (d->gris[qGreen(px[x])] & 0x00FFFFFFu);
            }
        });
    } else {
        const QImage::Format format = image.format();
        en_bandes(image.height(), qint64(w) * image.height(), [=](int debut, int fin) {
            if (d->qt.isValid()) {
                // A view on these rows: converted where they lie, never copied.
                QImage bande(bits + debut * ligne, w, fin - debut, ligne, format);
                bande.setColorSpace(d->qt);
                bande.convertToColorSpace(QColorSpace::SRgb);
                return;
            }
            // In place, row by row; the threads share the transform, which keeps no cache to
            // change.
            for (int y = debut; y < fin; ++y)
                cmsDoTransform(d->transformation, bits + y * ligne, bits + y * ligne, cmsUInt32Number(w));
        });
    }
    // The pixels are now sRGB, and the image carries no colour space.
    image.setColorSpace(QColorSpace());
}

QImage en_srgb(QImage image, const Profil &profil)
{
    // Works on the copy taken by value, so the caller's image is left as it was.
    vers_srgb(image, profil);
    return image;
}

namespace {

// One row of CMYK into Qt's 32-bit order; `rang` is changed when inverted.
void rang_cmjn(const Profil::Donnees *p, quint8 *rang, int largeur, bool inverse, uchar *vers)
{
    // Inverts the row in place, which is why callers pass a scratch copy rather than their source.
    if (inverse)
        for (qsizetype i = 0; i < qsizetype(largeur) * 4; ++i)
            rang[i] = quint8(255 - rang[i]);
    cmsDoTransform(p->transformation, rang, vers, cmsUInt32Number(largeur));
}

} // namespace

QImage cmjn_en_srgb(const uchar *cmjn, int largeur, int hauteur, qsizetype ligne, bool inverse, const Profil &profil)
{
    const Profil::Donnees *p = Acces::donnees(profil);
    // Needs a CMYK profile with its transform and a source buffer of 4 bytes per pixel, whose rows
    // lie `ligne` bytes apart.
    if (!p || p->espace != Espace::Cmjn || !p->transformation || !cmjn)
        return {};
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The transform writes colour only: the alpha bytes stay opaque.
    image.fill(0xFFFFFFFFu);
    uchar *bits = image.bits();
    const qsizetype ligne_image = image.bytesPerLine();
    en_bandes(hauteur, qint64(largeur) * hauteur, [=](int debut, int fin) {
        // Each stripe has its own row buffer. The copy keeps any inversion out of the caller's
        // `cmjn`.
        std::vector<quint8> rang(size_t(largeur) * 4);
        for (int y = debut; y < fin; ++y) {
            std::memcpy(rang.data(), cmjn + y * ligne, rang.size());
            rang_cmjn(p, rang.data(), largeur, inverse, bits + y * ligne_image);
        }
    });
    return image;
}

namespace {

struct Sortie {
    // The error manager comes first, so the pointer libjpeg passes back as `err` is also the
    // address of the whole Sortie.
    jpeg_error_mgr mgr;
    std::jmp_buf saut;
};

// Replaces libjpeg's default exit with a jump back to the setjmp in decoder_jpeg_cmjn.
[[noreturn]] void erreur_jpeg(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<Sortie *>(c->err)->saut, 1);
}

// Warnings and messages are not printed.
void silence(j_common_ptr) {}

} // namespace

QImage decoder_jpeg_cmjn(const QByteArray &octets, const Profil &profil, const QSize &taille)
{
    const Profil::Donnees *p = Acces::donnees(profil);
    if (!p || p->espace != Espace::Cmjn || !p->transformation || octets.isEmpty())
        return {};
    jpeg_decompress_struct d;
    Sortie sortie;
    d.err = jpeg_std_error(&sortie.mgr);
    sortie.mgr.error_exit = erreur_jpeg;
    sortie.mgr.output_message = silence;
    jpeg_create_decompress(&d);
    // Held through pointers made before the jump point, so that a jump out of
    // libjpeg still finds them to free.
    const auto image = std::make_unique<QImage>();
    const auto rang = std::make_unique<std::vector<quint8>>();
    // A jump from erreur_jpeg lands here with a nonzero value: the decoder is destroyed and a null
    // image is returned.
    if (setjmp(sortie.saut)) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(octets.constData()), static_cast<unsigned long>(octets.size()));
    jpeg_read_header(&d, TRUE);
    // A header declaring more than any picture taken in is never decoded.
    if (d.num_components != 4 || !budget_pixels::accepte(QSize(int(std::min<JDIMENSION>(d.image_width, 1u << 30)),
                                                              int(std::min<JDIMENSION>(d.image_height, 1u << 30))))) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    d.out_color_space = JCS_CMYK;
    if (taille.isValid() && !taille.isEmpty()) {
        // Example: a 4000-pixel width for a 1000-pixel target gives f = 4, so scale_num = ceil(8 /
        // 4) = 2, and libjpeg decodes at 2/8, 1000 pixels wide.
        const double f = std::min(double(d.image_width) / taille.width(), double(d.image_height) / taille.height());
        d.scale_num = std::clamp(int(std::ceil(8 / f)), 1, 8);
        d.scale_denom = 8;
    }
    jpeg_start_decompress(&d);
    *image = QImage(int(d.output_width), int(d.output_height), QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    // The transform writes colour only: the alpha bytes stay opaque.
    image->fill(0xFFFFFFFFu);
    // Four bytes per pixel, one for each CMYK channel.
    rang->resize(size_t(d.output_width) * 4);
    // Adobe's applications store CMYK inverted, and say so by their marker.
    const bool inverse = d.saw_Adobe_marker;
    // Decoded row by row, so that only one CMYK row is held at a time.
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = rang->data();
        const int y = int(d.output_scanline);
        jpeg_read_scanlines(&d, &r, 1);
        rang_cmjn(p, rang->data(), int(d.output_width), inverse, image->scanLine(y));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    // libjpeg scales only in eighths, so the result is brought to the exact size asked.
    if (taille.isValid() && !taille.isEmpty() && image->size() != taille)
        return image->scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return std::move(*image);
}

} // namespace colorimetrie
