#include "prelecture.h"

#include "import/aiguillage.h"
#include "import/jpeg_abime.h"
#include "import/orientation.h"
#include "import/origines.h"
#include "originaux/budget_pixels.h"
#include "originaux/sources.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace prelecture {
namespace {

/// How many files past the current one may be read ahead: their bytes are
/// kept anyway, this only brings them in a little earlier.
constexpr int AVANCE_MAX = 8;

// The whole file in one buffer, digested piece by piece as it is read, while
// each piece is still in the processor's cache. The buffer's pages are mapped
// by one call before the reading, not one fault at a time as it fills: a
// photo is a thousand pages.
QByteArray lire_octets(QFile &fichier, QByteArray &empreinte)
{
    constexpr qint64 MORCEAU = 256 * 1024;
    origines::Empreinte h;
    const qint64 taille = fichier.size();
    if (taille <= 0 || taille > std::numeric_limits<int>::max() - 64) {
        QByteArray octets = fichier.readAll();
        empreinte = origines::empreinte(octets);
        return octets;
    }
    QByteArray octets(taille, Qt::Uninitialized);
#ifdef MADV_POPULATE_WRITE
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr debut = (quintptr(octets.data()) + page - 1) & ~(page - 1);
    const quintptr fin = (quintptr(octets.data()) + quintptr(taille)) & ~(page - 1);
    if (fin > debut)
        madvise(reinterpret_cast<void *>(debut), fin - debut, MADV_POPULATE_WRITE);
#endif
    qint64 lus = 0;
    while (lus < taille) {
        const qint64 n = fichier.read(octets.data() + lus, std::min(MORCEAU, taille - lus));
        if (n <= 0)
            break;
        h.ajouter(octets.constData() + lus, n);
        lus += n;
    }
    octets.truncate(lus);
    // A file grown meanwhile is read to its end.
    if (!fichier.atEnd()) {
        const QByteArray reste = fichier.readAll();
        h.ajouter(reste.constData(), reste.size());
        octets += reste;
    }
    empreinte = h.resultat();
    return octets;
}

std::atomic<int> par_les_aides{0};

QSize taille_declaree(const QByteArray &octets)
{
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    return QImageReader(&tampon, "jpeg").size();
}

// The preview and the damage check in one decoding; a photo no larger than the
// preview, or one libjpeg cannot give in RGB, is checked apart (its preview is
// then decoded by Qt's reader).
QImage apercu_et_degats(const QByteArray &octets, QSize stockee, QImageIOHandler::Transformations redressement,
                        bool &abimee)
{
    const int cote = aiguillage::COTE_APERCU_PHOTO;
    const bool tourne = redressement.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize droite = tourne ? stockee.transposed() : stockee;
    if (std::max(droite.width(), droite.height()) > cote) {
        const QSize cible = droite.scaled(cote, cote, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (const auto r = jpeg_abime::reduite(octets, tourne ? cible.transposed() : cible)) {
            abimee = r->abimee;
            return originaux::redresser(r->image, redressement);
        }
    }
    abimee = jpeg_abime::endommage(octets);
    return {};
}

bool nom_de_jpeg(const QString &chemin)
{
    static const QStringList JPEG = {".jpg", ".jpeg", ".jpe", ".jfif"};
    return JPEG.contains(origines::extension(chemin));
}

} // namespace

std::optional<Photo> lire_photo(const QString &chemin)
{
    if (!nom_de_jpeg(chemin))
        return std::nullopt;
    const QFileInfo info(chemin);
    if (!info.isFile())
        return std::nullopt;
    Photo photo;
    photo.octets = info.size();
    photo.modifie_ms = info.lastModified().toMSecsSinceEpoch();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray octets = lire_octets(fichier, photo.empreinte);
    if (fichier.error() != QFileDevice::NoError || !octets.startsWith("\xFF\xD8\xFF"))
        return std::nullopt;
    // Beyond the budget: not decoded here, the loader refuses it by its header.
    const QSize stockee = taille_declaree(octets);
    if (!budget_pixels::accepte(stockee))
        return std::nullopt;
    const QImageIOHandler::Transformations redressement =
        orientation::a_appliquer(octets.left(orientation::TAILLE_ENTETE), QImageIOHandler::TransformationNone);
    const QImage apercu = apercu_et_degats(octets, stockee, redressement, photo.abimee);
    photo.original = originaux::original_encode(std::move(octets), redressement, {},
                                                aiguillage::COTE_APERCU_PHOTO, apercu);
    return photo;
}

struct Avance::Etat {
    enum class Statut { Libre, EnCours, Fait };
    struct Entree {
        QString chemin;
        Statut statut = Statut::Libre;
        std::optional<Photo> photo;
    };

    std::mutex verrou;
    std::condition_variable change;
    std::vector<Entree> entrees;
    int position = 0;
    bool fin = false;
    std::vector<std::thread> aides;

    /// The first free entry from `debut` within reach, taken; -1 when none.
    int prendre_libre(int debut)
    {
        const int fin_fenetre = std::min<int>(int(entrees.size()), position + 1 + AVANCE_MAX);
        for (int i = std::max(debut, position); i < fin_fenetre; ++i)
            if (entrees[size_t(i)].statut == Statut::Libre) {
                entrees[size_t(i)].statut = Statut::EnCours;
                return i;
            }
        return -1;
    }

    /// Reads entry `i` (taken by the caller) without the lock.
    void lire(std::unique_lock<std::mutex> &l, int i)
    {
        const QString chemin = entrees[size_t(i)].chemin;
        l.unlock();
        std::optional<Photo> photo;
        try {
            photo = lire_photo(chemin);
        } catch (...) {
            // The load thread reads it again itself and reports what goes wrong.
        }
        l.lock();
        // Entries behind the load thread are of no use any more.
        if (i >= position)
            entrees[size_t(i)].photo = std::move(photo);
        entrees[size_t(i)].statut = Statut::Fait;
        change.notify_all();
    }

    void aider()
    {
        std::unique_lock l(verrou);
        while (!fin) {
            const int i = prendre_libre(position);
            if (i < 0) {
                change.wait(l);
                continue;
            }
            lire(l, i);
            ++par_les_aides;
        }
    }
};

namespace {

thread_local Avance::Etat *etat_courant = nullptr;

} // namespace

Avance::Avance(const QStringList &chemins) : etat_(std::make_shared<Etat>()), precedent_(etat_courant)
{
    int photos = 0;
    for (const QString &chemin : chemins) {
        Etat::Entree e;
        e.chemin = chemin;
        if (!nom_de_jpeg(chemin))
            e.statut = Etat::Statut::Fait;
        else
            ++photos;
        etat_->entrees.push_back(std::move(e));
    }
    etat_courant = etat_.get();
    // The load thread reads too: helpers for the other cores, one at least.
    const int aides = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
    if (photos > 1)
        for (int k = 0; k < aides; ++k)
            etat_->aides.emplace_back([e = etat_] { e->aider(); });
}

Avance::~Avance()
{
    {
        std::lock_guard l(etat_->verrou);
        etat_->fin = true;
        etat_->change.notify_all();
    }
    for (std::thread &t : etat_->aides)
        t.join();
    etat_courant = precedent_;
}

void Avance::arriver(int rang)
{
    std::lock_guard l(etat_->verrou);
    for (int i = etat_->position; i < std::min<int>(rang, int(etat_->entrees.size())); ++i)
        etat_->entrees[size_t(i)].photo.reset();
    etat_->position = std::max(etat_->position, rang);
    etat_->change.notify_all();
}

std::optional<Photo> photo_du_lot(const QString &chemin)
{
    Avance::Etat *e = etat_courant;
    if (!e)
        return std::nullopt;
    std::unique_lock l(e->verrou);
    const int i = e->position;
    if (i >= int(e->entrees.size()) || e->entrees[size_t(i)].chemin != chemin)
        return std::nullopt;
    using Statut = Avance::Etat::Statut;
    while (e->entrees[size_t(i)].statut != Statut::Fait) {
        if (e->entrees[size_t(i)].statut == Statut::Libre) {
            e->entrees[size_t(i)].statut = Statut::EnCours;
            e->lire(l, i);
            break;
        }
        // A helper is on it: the next free one meanwhile, rather than idle.
        if (const int j = e->prendre_libre(i + 1); j >= 0)
            e->lire(l, j);
        else
            e->change.wait(l);
    }
    return e->entrees[size_t(i)].photo;
}

int lues_par_les_aides()
{
    return par_les_aides;
}

} // namespace prelecture
