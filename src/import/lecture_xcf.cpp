#include "lecture_xcf.h"

#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/pont.h"
#include "import/processus.h"
#include "import/xcf_octets.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

namespace lecture_xcf {
namespace {

const QByteArray SIGNATURE = QByteArrayLiteral("gimp xcf ");
constexpr int MORCEAU = 1 << 16;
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

std::optional<QByteArray> gunzip(const QByteArray &entree)
{
    z_stream z = {};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(entree.constData()));
    z.avail_in = uInt(entree.size());
    QByteArray sortie;
    int etat = Z_OK;
    while (etat == Z_OK && sortie.size() < LIMITE_DECOMPRESSION) {
        const qsizetype avant = sortie.size();
        sortie.resize(avant + MORCEAU);
        z.next_out = reinterpret_cast<Bytef *>(sortie.data() + avant);
        z.avail_out = MORCEAU;
        etat = inflate(&z, Z_NO_FLUSH);
        sortie.resize(avant + MORCEAU - z.avail_out);
    }
    inflateEnd(&z);
    if (etat != Z_STREAM_END)
        return std::nullopt;
    return sortie;
}

std::optional<QByteArray> bunzip2(const QByteArray &entree)
{
    bz_stream b = {};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK)
        return std::nullopt;
    b.next_in = const_cast<char *>(entree.constData());
    b.avail_in = unsigned(entree.size());
    QByteArray sortie;
    int etat = BZ_OK;
    while (etat == BZ_OK && sortie.size() < LIMITE_DECOMPRESSION) {
        const qsizetype avant = sortie.size();
        sortie.resize(avant + MORCEAU);
        b.next_out = sortie.data() + avant;
        b.avail_out = MORCEAU;
        etat = BZ2_bzDecompress(&b);
        sortie.resize(avant + MORCEAU - b.avail_out);
        if (etat == BZ_OK && b.avail_in == 0 && b.avail_out != 0)
            break; // truncated stream
    }
    BZ2_bzDecompressEnd(&b);
    if (etat != BZ_STREAM_END)
        return std::nullopt;
    return sortie;
}

std::optional<QByteArray> unxz(const QByteArray &entree)
{
    lzma_stream l = LZMA_STREAM_INIT;
    // Either container: .xz or the older .lzma.
    if (lzma_auto_decoder(&l, UINT64_MAX, 0) != LZMA_OK)
        return std::nullopt;
    l.next_in = reinterpret_cast<const uint8_t *>(entree.constData());
    l.avail_in = size_t(entree.size());
    QByteArray sortie;
    lzma_ret etat = LZMA_OK;
    while (etat == LZMA_OK && sortie.size() < LIMITE_DECOMPRESSION) {
        const qsizetype avant = sortie.size();
        sortie.resize(avant + MORCEAU);
        l.next_out = reinterpret_cast<uint8_t *>(sortie.data() + avant);
        l.avail_out = MORCEAU;
        etat = lzma_code(&l, l.avail_in ? LZMA_RUN : LZMA_FINISH);
        sortie.resize(avant + MORCEAU - qsizetype(l.avail_out));
    }
    lzma_end(&l);
    if (etat != LZMA_STREAM_END)
        return std::nullopt;
    return sortie;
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

std::optional<QByteArray> _xcf_read_raw(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray octets = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    if (octets.startsWith(SIGNATURE))
        return octets;
    for (auto decompresser : {gunzip, bunzip2, unxz}) {
        const std::optional<QByteArray> clair = decompresser(octets);
        if (clair && clair->startsWith(SIGNATURE))
            return clair;
    }
    return std::nullopt;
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
    QImageReader lecteur(png, "png");
    const QImage image = lecteur.read();
    QFile::remove(png);
    return image;
}

QImage _xcf_via_convertisseur(const QString &chemin)
{
    const QStringList cles = convertisseurs::convertisseurs_pour(QStringLiteral(".xcf"));
    for (const QString &cle : cles) {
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
    const QImage complete = _xcf_via_convertisseur(chemin);
    if (!complete.isNull())
        return aiguillage::_composite_on_white(complete);

    if (const std::optional<QByteArray> raw = _xcf_read_raw(chemin)) {
        QImage apercu;
        if (const auto parasite = _xcf_extract_parasite_thumb(*raw))
            apercu = decoder(*parasite);
        if (apercu.isNull())
            if (const auto png = _xcf_via_xcf2png(chemin))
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
        const QImage image = _xcf_par(cle, exe, chemin);
        if (!image.isNull())
            return aiguillage::_composite_on_white(image);
    }
    throw ErreurLecture(message_illisible());
}

} // namespace lecture_xcf
