#include "lecture_xcf.h"

#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/pont.h"
#include "import/processus.h"
#include "import/xcf_octets.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <vector>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

namespace lecture_xcf {
namespace {

const QByteArray SIGNATURE = QByteArrayLiteral("gimp xcf ");
constexpr int MORCEAU = 1 << 16;
constexpr uint64_t MEMOIRE_XZ = uint64_t(128) << 20;
constexpr int DELAI_XCF2PNG = 8000;

std::span<const unsigned char> vue(const QByteArray &o)
{
    return {reinterpret_cast<const unsigned char *>(o.constData()), size_t(o.size())};
}

std::optional<QByteArray> extrait(const QByteArray &raw, const std::optional<xcf_octets::Plage> &plage)
{
    if (!plage)
        return std::nullopt;
    return raw.mid(qsizetype(plage->debut), qsizetype(plage->longueur));
}

// Writes a decompressed stream to a file, refusing it as soon as its head
// is not an XCF's or it grows past `limite`; looks at a stop between chunks.
class Deverse
{
public:
    Deverse(QIODevice &sortie, qint64 limite) : sortie_(sortie), limite_(limite) {}

    // False when the stream must be given up.
    bool ecrire(const char *octets, qint64 n)
    {
        arrete_ = arrete_ || arret_demande();
        if (arrete_)
            return false;
        if (n <= 0)
            return true;
        if (tete_.size() < SIGNATURE.size()) {
            tete_ += QByteArray(octets, qsizetype(std::min<qint64>(n, SIGNATURE.size() - tete_.size())));
            if (!SIGNATURE.startsWith(tete_))
                return false;
        }
        ecrits_ += n;
        return ecrits_ <= limite_ && sortie_.write(octets, n) == n;
    }
    bool complet() const { return tete_ == SIGNATURE; }
    bool arrete() const { return arrete_; }

private:
    QIODevice &sortie_;
    qint64 limite_;
    qint64 ecrits_ = 0;
    QByteArray tete_;
    bool arrete_ = false;
};

bool gunzip(QIODevice &entree, Deverse &sortie)
{
    z_stream z = {};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    std::vector<char> dedans(MORCEAU), dehors(MORCEAU);
    int etat = Z_OK;
    bool bon = true;
    bool fin_entree = false;
    while (bon && etat == Z_OK) {
        if (z.avail_in == 0 && !fin_entree) {
            const qint64 lus = entree.read(dedans.data(), MORCEAU);
            fin_entree = lus <= 0;
            z.next_in = reinterpret_cast<Bytef *>(dedans.data());
            z.avail_in = uInt(std::max<qint64>(lus, 0));
        }
        z.next_out = reinterpret_cast<Bytef *>(dehors.data());
        z.avail_out = MORCEAU;
        etat = inflate(&z, Z_NO_FLUSH);
        const qint64 produits = MORCEAU - qint64(z.avail_out);
        bon = sortie.ecrire(dehors.data(), produits);
        if (fin_entree && produits == 0)
            break; // truncated stream
    }
    inflateEnd(&z);
    return bon && etat == Z_STREAM_END;
}

bool bunzip2(QIODevice &entree, Deverse &sortie)
{
    bz_stream b = {};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK)
        return false;
    std::vector<char> dedans(MORCEAU), dehors(MORCEAU);
    int etat = BZ_OK;
    bool bon = true;
    bool fin_entree = false;
    while (bon && etat == BZ_OK) {
        if (b.avail_in == 0 && !fin_entree) {
            const qint64 lus = entree.read(dedans.data(), MORCEAU);
            fin_entree = lus <= 0;
            b.next_in = dedans.data();
            b.avail_in = unsigned(std::max<qint64>(lus, 0));
        }
        b.next_out = dehors.data();
        b.avail_out = MORCEAU;
        etat = BZ2_bzDecompress(&b);
        const qint64 produits = MORCEAU - qint64(b.avail_out);
        bon = sortie.ecrire(dehors.data(), produits);
        if (fin_entree && produits == 0)
            break; // truncated stream
    }
    BZ2_bzDecompressEnd(&b);
    return bon && etat == BZ_STREAM_END;
}

bool unxz(QIODevice &entree, Deverse &sortie)
{
    lzma_stream l = LZMA_STREAM_INIT;
    // Either container, .xz or the older .lzma, within a memory bound.
    if (lzma_auto_decoder(&l, MEMOIRE_XZ, 0) != LZMA_OK)
        return false;
    std::vector<uint8_t> dedans(MORCEAU), dehors(MORCEAU);
    lzma_ret etat = LZMA_OK;
    bool bon = true;
    bool fin_entree = false;
    while (bon && etat == LZMA_OK) {
        if (l.avail_in == 0 && !fin_entree) {
            const qint64 lus = entree.read(reinterpret_cast<char *>(dedans.data()), MORCEAU);
            fin_entree = lus <= 0;
            l.next_in = dedans.data();
            l.avail_in = size_t(std::max<qint64>(lus, 0));
        }
        l.next_out = dehors.data();
        l.avail_out = MORCEAU;
        etat = lzma_code(&l, fin_entree ? LZMA_FINISH : LZMA_RUN);
        const qint64 produits = MORCEAU - qint64(l.avail_out);
        bon = sortie.ecrire(reinterpret_cast<const char *>(dehors.data()), produits);
        if (fin_entree && produits == 0 && etat == LZMA_OK)
            break; // truncated stream
    }
    lzma_end(&l);
    return bon && etat == LZMA_STREAM_END;
}

// How far a compressed file may grow: enough for any real picture, too little
// for a small file to fill the disk or take minutes.
qint64 limite_pour(qint64 taille_compressee)
{
    return std::min(LIMITE_DECOMPRESSION, std::max(LIMITE_DECOMPRESSION_MIN, taille_compressee * RAPPORT_MAX));
}

QImage decoder(const QByteArray &donnees)
{
    return QImage::fromData(donnees);
}

void avertir_qualite_reduite(const QSize &taille)
{
    if (!pont::questions_permises())
        return;
    const QString texte = texte_qualite_reduite(taille.width(), taille.height());
    pont::au_premier_plan([texte] {
        QPointer<QMessageBox> boite = new QMessageBox(QMessageBox::Warning, QStringLiteral("Qualité réduite"), texte,
                                                      QMessageBox::Ok, pont::parent_des_questions());
        boite->exec();
        delete boite;
    });
}

// GIMP composes every layer as it shows them (groups, opacity, modes, masks,
// high precision); ImageMagick only lays layers over one another. So GIMP,
// when installed, is tried first; questions keep the registry's order.
QStringList ordre_d_essai(QStringList cles)
{
    const qsizetype gimp = cles.indexOf(QStringLiteral("gimp"));
    if (gimp > 0)
        cles.move(gimp, 0);
    return cles;
}

QString message_illisible()
{
    return QStringLiteral("Impossible de lire ce fichier XCF.\n\n"
                          "Ouvrez-le dans GIMP et imprimez-le vers l'imprimante « Velinor ».");
}

} // namespace

QString texte_qualite_reduite(int largeur, int hauteur)
{
    return QStringLiteral("Ce fichier XCF n'a pu être lu qu'à travers l'aperçu de faible résolution que GIMP y "
                          "range (%1 × %2 pixels) : il sortira flou à l'impression.\n\n"
                          "Pour l'obtenir à sa vraie taille, ouvrez-le dans GIMP et exportez-le en PNG — ou "
                          "imprimez-le vers l'imprimante « Velinor ».")
        .arg(largeur)
        .arg(hauteur);
}

bool nom_de_fichier_gimp(const QString &chemin)
{
    const QString nom = QFileInfo(chemin).fileName().toLower();
    for (const char *fin : {".xcf", ".xcf.gz", ".xcf.bz2", ".xcf.xz"})
        if (nom.endsWith(QLatin1String(fin)))
            return true;
    return false;
}

SourceXcf::SourceXcf(QString chemin, std::unique_ptr<QTemporaryFile> copie)
    : chemin_(std::move(chemin)), copie_(std::move(copie))
{
}
SourceXcf::~SourceXcf() = default;
SourceXcf::SourceXcf(SourceXcf &&) noexcept = default;

std::optional<SourceXcf> _xcf_preparer(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (f.peek(SIGNATURE.size()) == SIGNATURE)
        return SourceXcf(chemin, nullptr);
    for (auto decompresser : {gunzip, bunzip2, unxz}) {
        if (!f.seek(0))
            return std::nullopt;
        auto copie = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("velinor_XXXXXX.xcf")));
        if (!copie->open())
            return std::nullopt;
        Deverse sortie(*copie, limite_pour(f.size()));
        const bool bon = decompresser(f, sortie);
        if (sortie.arrete())
            throw pont::Annulation();
        if (bon && sortie.complet() && copie->flush()) {
            copie->close();
            const QString chemin_copie = copie->fileName();
            return SourceXcf(chemin_copie, std::move(copie));
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> _xcf_tete(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray octets = f.read(LIMITE_LECTURE);
    if (f.error() != QFileDevice::NoError || !octets.startsWith(SIGNATURE))
        return std::nullopt;
    return octets;
}

std::optional<QByteArray> _xcf_read_raw(const QString &chemin)
{
    const std::optional<SourceXcf> source = _xcf_preparer(chemin);
    return source ? _xcf_tete(source->chemin()) : std::nullopt;
}

std::optional<QByteArray> _xcf_extract_parasite_thumb(const QByteArray &raw)
{
    return extrait(raw, xcf_octets::parasite_apercu(vue(raw)));
}

std::optional<QByteArray> _xcf_scan_jpeg(const QByteArray &raw)
{
    return extrait(raw, xcf_octets::premier_jpeg(vue(raw)));
}

std::optional<QByteArray> _xcf_via_xcf2png(const QString &chemin)
{
    const QString programme = QStandardPaths::findExecutable(QStringLiteral("xcf2png"));
    if (programme.isEmpty())
        return std::nullopt;
    try {
        const processus::Issue issue =
            processus::lancer(programme, {QFileInfo(chemin).absoluteFilePath(), QStringLiteral("-o"), QStringLiteral("-")},
                              DELAI_XCF2PNG, QStringLiteral("xcf2png"), false);
        if (issue.code == 0 && !issue.sortie.isEmpty())
            return issue.sortie;
    } catch (const pont::Annulation &) {
        throw;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QImage _xcf_par(const QString &cle, const QString &exe, const QString &chemin)
{
    QString png;
    try {
        png = cle == QLatin1String("imagemagick") ? convertisseurs::xcf_via_imagemagick(exe, chemin)
                                                  : convertisseurs::xcf_via_gimp(exe, chemin);
    } catch (const pont::Annulation &) {
        throw;
    } catch (const std::exception &) {
        return {};
    }
    QImage image;
    {
        // Closed before the file is removed: Windows cannot remove an open file.
        QImageReader lecteur(png, "png");
        image = lecteur.read();
    }
    QFile::remove(png);
    // A high-precision GIMP image comes out in linear light, with its profile.
    if (!image.isNull() && image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb)
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

QImage _xcf_via_convertisseur(const QString &chemin)
{
    const QStringList cles = convertisseurs::convertisseurs_pour(QStringLiteral(".xcf"));
    for (const QString &cle : ordre_d_essai(cles)) {
        const QString exe = convertisseurs::trouver(cle);
        if (exe.isEmpty())
            continue;
        const QImage image = _xcf_par(cle, exe, chemin);
        if (!image.isNull())
            return image;
    }
    for (const QString &cle : cles) {
        if (convertisseurs::refuse(cle))
            continue;
        const QString exe = convertisseurs::demander(cle, QStringLiteral(".xcf"));
        return exe.isEmpty() ? QImage() : _xcf_par(cle, exe, chemin);
    }
    return {};
}

QImage _load_xcf(const QString &chemin)
{
    verifier_lisible(chemin);
    // Neither XCF nor compressed XCF within bounds: no program is asked to try.
    const std::optional<SourceXcf> source = _xcf_preparer(chemin);
    if (!source)
        throw ErreurLecture(message_illisible());
    const QString xcf = source->chemin();
    const QImage complete = _xcf_via_convertisseur(xcf);
    if (!complete.isNull())
        return aiguillage::_composite_on_white(complete);

    if (const std::optional<QByteArray> raw = _xcf_tete(xcf)) {
        QImage apercu;
        if (const auto parasite = _xcf_extract_parasite_thumb(*raw))
            apercu = decoder(*parasite);
        if (apercu.isNull())
            if (const auto png = _xcf_via_xcf2png(xcf))
                apercu = decoder(*png);
        if (apercu.isNull())
            if (const auto jpeg = _xcf_scan_jpeg(*raw))
                apercu = decoder(*jpeg);
        if (!apercu.isNull()) {
            avertir_qualite_reduite(apercu.size());
            return aiguillage::_composite_on_white(apercu);
        }
    }

    const auto [cle, exe] = convertisseurs::designer_a_la_main(QStringLiteral(".xcf"));
    if (!cle.isEmpty() && !exe.isEmpty()) {
        const QImage image = _xcf_par(cle, exe, xcf);
        if (!image.isNull())
            return aiguillage::_composite_on_white(image);
    }
    throw ErreurLecture(message_illisible());
}

} // namespace lecture_xcf
