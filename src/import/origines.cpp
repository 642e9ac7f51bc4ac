#include "origines.h"

#include <QCryptographicHash>
#ifdef VELINOR_LIBCRYPTO
#include <openssl/evp.h>
#endif
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <utility>

namespace origines {
namespace {

struct Registre {
    QMutex verrou;
    QHash<qint64, Origine> fiches;
    std::deque<qint64> ordre;
};

Registre &registre()
{
    static Registre r;
    return r;
}

} // namespace

const QStringList &EXTENSIONS_IMAGE()
{
    static const QStringList liste = {
        ".png", ".jpg", ".jpeg", ".jpe", ".jfif", ".gif", ".bmp", ".tif",
        ".tiff", ".webp", ".ico", ".tga", ".ppm", ".pgm", ".pbm", ".xbm",
        ".xpm", ".svg", ".xcf", ".psd", ".cr2", ".nef", ".arw", ".dng",
        ".heic", ".heif", ".avif", ".raf", ".orf", ".rw2", ".pef", ".sr2"};
    return liste;
}

QString extension(const QString &chemin)
{
    const QString nom = QFileInfo(chemin).fileName();
    const int point = nom.lastIndexOf(QLatin1Char('.'));
    return point < 0 ? QString() : nom.mid(point).toLower();
}

bool est_image(const QString &chemin)
{
    return !chemin.isEmpty() && EXTENSIONS_IMAGE().contains(extension(chemin));
}

void noter(const QPixmap &image, const QString &chemin, int page, int pages)
{
    noter(image, Origine{chemin, page, pages, false});
}

namespace {

// SHA-256, through libcrypto where it is built in: it uses the processor's own
// instructions, ten times Qt's speed, and every photo loaded is digested whole.
class Sha256
{
public:
#ifdef VELINOR_LIBCRYPTO
    Sha256() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1; }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    void ajouter(const char *octets, qint64 n) { ok_ = ok_ && EVP_DigestUpdate(ctx_, octets, size_t(n)) == 1; }
    QByteArray resultat()
    {
        unsigned char sortie[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_, sortie, &n) != 1)
            return {};
        return QByteArray(reinterpret_cast<const char *>(sortie), int(n));
    }

private:
    EVP_MD_CTX *ctx_;
    bool ok_ = false;
#else
    Sha256() = default;
    void ajouter(const char *octets, qint64 n) { h_.addData(QByteArrayView(octets, n)); }
    QByteArray resultat() { return h_.result(); }

private:
    QCryptographicHash h_{QCryptographicHash::Sha256};
#endif
    Q_DISABLE_COPY(Sha256)
};

} // namespace

struct Empreinte::Etat {
    Sha256 h;
};

Empreinte::Empreinte() : etat_(std::make_unique<Etat>()) {}

Empreinte::~Empreinte() = default;

void Empreinte::ajouter(const char *octets, qint64 n)
{
    etat_->h.ajouter(octets, n);
}

QByteArray Empreinte::resultat()
{
    return etat_->h.resultat();
}

QByteArray empreinte(const QByteArray &octets)
{
    Sha256 h;
    h.ajouter(octets.constData(), octets.size());
    return h.resultat();
}

QByteArray empreinte_fichier(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Sha256 h;
    QByteArray tampon(1 << 18, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(tampon.data(), tampon.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        h.ajouter(tampon.constData(), n);
    }
    return f.error() == QFileDevice::NoError ? h.resultat() : QByteArray();
}

Origine avec_empreinte(Origine fiche)
{
    fiche.empreinte = empreinte_fichier(fiche.chemin);
    return fiche;
}

bool source_reprise(const QString &chemin)
{
    if (extension(chemin) == QLatin1String(".pdf"))
        return true;
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) && f.read(3) == QByteArrayLiteral("\xFF\xD8\xFF");
}

void noter(const QPixmap &image, Origine fiche)
{
    if (image.isNull() || fiche.chemin.isEmpty())
        return;
    fiche.est_image = est_image(fiche.chemin);
    Registre &r = registre();
    const qint64 cle = image.cacheKey();
    QMutexLocker verrou(&r.verrou);
    auto it = r.fiches.find(cle);
    if (it != r.fiches.end()) {
        *it = fiche;
        return;
    }
    r.fiches.insert(cle, fiche);
    r.ordre.push_back(cle);
    while (r.ordre.size() > std::size_t(MAX_ENTREES)) {
        r.fiches.remove(r.ordre.front());
        r.ordre.pop_front();
    }
}

QList<QPixmap> noter_resultat(const QList<QPixmap> &resultat, const QString &chemin)
{
    int total = 0;
    for (const QPixmap &p : resultat)
        total += p.isNull() ? 0 : 1;
    int rang = 0;
    for (const QPixmap &p : resultat)
        if (!p.isNull())
            noter(p, chemin, ++rang, total);
    return resultat;
}

std::optional<Origine> lire(const QPixmap &image)
{
    if (image.isNull())
        return std::nullopt;
    Registre &r = registre();
    QMutexLocker verrou(&r.verrou);
    auto it = r.fiches.constFind(image.cacheKey());
    if (it == r.fiches.constEnd())
        return std::nullopt;
    return *it;
}

int taille()
{
    Registre &r = registre();
    QMutexLocker verrou(&r.verrou);
    return int(r.fiches.size());
}

} // namespace origines
