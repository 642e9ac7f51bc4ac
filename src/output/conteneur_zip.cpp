#include "conteneur_zip.h"

#include "import/erreurs.h"

#include <QIODevice>

#include <zip.h>

#include <cerrno>

namespace conteneur_zip {

// libzip's source over a Qt device: reading for an archive read, writing (and
// an empty archive to read) for one written. The device is never closed here.
struct Ecriture::Etat {
    QIODevice &appareil;
    zip_error_t erreur;
};

struct Lecture::Etat {
    QIODevice &appareil;
    zip_error_t erreur;
};

namespace {

template<typename E>
zip_int64_t echec(E *e, int code)
{
    zip_error_set(&e->erreur, code, 0);
    return -1;
}

// Commands common to both: the device's size, position and errors.
template<typename E>
zip_int64_t commun(E *e, void *donnees, zip_uint64_t longueur, zip_source_cmd_t commande, qint64 taille)
{
    QIODevice &d = e->appareil;
    switch (commande) {
    case ZIP_SOURCE_OPEN:
        return d.seek(0) ? 0 : echec(e, ZIP_ER_SEEK);
    case ZIP_SOURCE_READ: {
        const qint64 lus = d.read(static_cast<char *>(donnees), qint64(std::min<zip_uint64_t>(longueur, 1 << 30)));
        return lus < 0 ? echec(e, ZIP_ER_READ) : lus;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, donnees, longueur, &e->erreur);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(taille);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&e->erreur, donnees, longueur);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t cible = zip_source_seek_compute_offset(zip_uint64_t(d.pos()), zip_uint64_t(taille), donnees,
                                                                 longueur, &e->erreur);
        if (cible < 0)
            return -1;
        return d.seek(cible) ? 0 : echec(e, ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL:
        return d.pos();
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        return echec(e, ZIP_ER_OPNOTSUPP);
    }
}

zip_int64_t rappel_lecture(void *etat, void *donnees, zip_uint64_t longueur, zip_source_cmd_t commande)
{
    auto *e = static_cast<Lecture::Etat *>(etat);
    if (commande == ZIP_SOURCE_SUPPORTS)
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_FREE, -1);
    return commun(e, donnees, longueur, commande, e->appareil.size());
}

zip_int64_t rappel_ecriture(void *etat, void *donnees, zip_uint64_t longueur, zip_source_cmd_t commande)
{
    auto *e = static_cast<Ecriture::Etat *>(etat);
    QIODevice &d = e->appareil;
    switch (commande) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK,
            ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_FREE, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_BEGIN_WRITE:
        // A new archive over whatever the device held: the save file starts empty.
        return d.seek(0) ? 0 : echec(e, ZIP_ER_SEEK);
    case ZIP_SOURCE_WRITE: {
        const qint64 ecrits = d.write(static_cast<const char *>(donnees), qint64(longueur));
        return ecrits == qint64(longueur) ? ecrits : echec(e, ZIP_ER_WRITE);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t cible =
            zip_source_seek_compute_offset(zip_uint64_t(d.pos()), zip_uint64_t(d.size()), donnees, longueur, &e->erreur);
        if (cible < 0)
            return -1;
        return d.seek(cible) ? 0 : echec(e, ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL_WRITE:
        return d.pos();
    // The save file commits or cancels itself once the archive is closed.
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
        // The archive being made is new: nothing to read from it.
        return 0;
    default:
        // Seen as empty: a new archive is made over it.
        return commun(e, donnees, longueur, commande, 0);
    }
}

QString texte_erreur(zip_error_t *erreur)
{
    return QString::fromLocal8Bit(zip_error_strerror(erreur));
}

[[noreturn]] void endommage(const QString &detail)
{
    throw ErreurLecture(
        QStringLiteral("Ce fichier n'est pas une mise en page Velinor lisible (conteneur endommagé ou incomplet : %1).")
            .arg(detail));
}

} // namespace

Ecriture::Ecriture(QIODevice &sortie) : etat_(new Etat{sortie, {}})
{
    zip_error_init(&etat_->erreur);
    zip_error_t erreur;
    zip_error_init(&erreur);
    zip_source_t *source = zip_source_function_create(rappel_ecriture, etat_, &erreur);
    if (source)
        archive_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &erreur);
    if (!archive_) {
        erreur_ = texte_erreur(&erreur);
        if (source)
            zip_source_free(source);
    }
    zip_error_fini(&erreur);
}

Ecriture::~Ecriture()
{
    if (archive_)
        zip_discard(archive_);
    zip_error_fini(&etat_->erreur);
    delete etat_;
}

bool Ecriture::ajouter(const QString &nom, const QByteArray &octets, bool comprimer)
{
    if (!archive_)
        return false;
    zip_source_t *source = zip_source_buffer(archive_, octets.constData(), zip_uint64_t(octets.size()), 0);
    if (!source) {
        erreur_ = texte_erreur(zip_get_error(archive_));
        return false;
    }
    const zip_int64_t index = zip_file_add(archive_, nom.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        erreur_ = texte_erreur(zip_get_error(archive_));
        return false;
    }
    if (zip_set_file_compression(archive_, zip_uint64_t(index), comprimer ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
        erreur_ = texte_erreur(zip_get_error(archive_));
        return false;
    }
    return true;
}

namespace {

void rappel_avancement(zip_t *, double part, void *fonction)
{
    (*static_cast<const std::function<void(double)> *>(fonction))(part);
}

} // namespace

bool Ecriture::fermer(const std::function<void(double)> &avancement)
{
    if (!archive_)
        return false;
    if (avancement)
        zip_register_progress_callback_with_state(archive_, 0.001, rappel_avancement, nullptr,
                                                  const_cast<std::function<void(double)> *>(&avancement));
    if (zip_close(archive_) != 0) {
        erreur_ = etat_->appareil.errorString().isEmpty() || zip_error_code_zip(&etat_->erreur) == ZIP_ER_OK
            ? texte_erreur(zip_get_error(archive_))
            : etat_->appareil.errorString();
        return false;
    }
    archive_ = nullptr;
    return true;
}

Lecture::Lecture(QIODevice &entree, const Bornes &bornes) : etat_(new Etat{entree, {}}), bornes_(bornes)
{
    zip_error_init(&etat_->erreur);
    zip_error_t erreur;
    zip_error_init(&erreur);
    zip_source_t *source = zip_source_function_create(rappel_lecture, etat_, &erreur);
    if (source)
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &erreur);
    if (!archive_) {
        if (source)
            zip_source_free(source);
        const QString detail = texte_erreur(&erreur);
        zip_error_fini(&erreur);
        zip_error_fini(&etat_->erreur);
        delete etat_;
        endommage(detail);
    }
    zip_error_fini(&erreur);
    try {
        const zip_int64_t n = zip_get_num_entries(archive_, 0);
        if (n < 0 || n > bornes_.entrees)
            endommage(QStringLiteral("plus de %1 entrées").arg(bornes_.entrees));
        for (zip_int64_t i = 0; i < n; ++i) {
            const char *nom = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            if (!nom)
                endommage(QStringLiteral("entrée %1 sans nom").arg(i + 1));
            const QString texte = QString::fromUtf8(nom);
            if (index_.contains(texte))
                endommage(QStringLiteral("« %1 » figure deux fois").arg(texte));
            index_.insert(texte, i);
        }
    } catch (...) {
        zip_discard(archive_);
        zip_error_fini(&etat_->erreur);
        delete etat_;
        throw;
    }
}

Lecture::~Lecture()
{
    zip_discard(archive_);
    zip_error_fini(&etat_->erreur);
    delete etat_;
}

qint64 Lecture::taille_declaree(const QString &nom) const
{
    const auto it = index_.constFind(nom);
    zip_stat_t st;
    if (it == index_.cend() || zip_stat_index(archive_, zip_uint64_t(*it), 0, &st) != 0
        || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        return -1;
    return qint64(st.size);
}

QByteArray Lecture::lire(const QString &nom, qint64 maximum) const
{
    const auto it = index_.constFind(nom);
    if (it == index_.cend())
        endommage(QStringLiteral("« %1 » manque").arg(nom));
    zip_stat_t st;
    if (zip_stat_index(archive_, zip_uint64_t(*it), 0, &st) != 0)
        endommage(nom);
    const zip_uint64_t requis = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & requis) != requis)
        endommage(nom);
    if (st.encryption_method != ZIP_EM_NONE)
        endommage(QStringLiteral("« %1 » est chiffré").arg(nom));
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
        endommage(QStringLiteral("« %1 » : méthode de compression inconnue").arg(nom));
    if (st.size > zip_uint64_t(maximum) || st.size > zip_uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        endommage(QStringLiteral("« %1 » annonce %2 octets, plus que permis").arg(nom).arg(st.size));
    if (st.comp_method == ZIP_CM_STORE && st.comp_size != st.size)
        endommage(QStringLiteral("« %1 » : tailles incohérentes").arg(nom));
    if (st.size > (1u << 20) && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > zip_uint64_t(bornes_.taux))
        endommage(QStringLiteral("« %1 » : taux de compression démesuré").arg(nom));
    zip_file_t *f = zip_fopen_index(archive_, zip_uint64_t(*it), 0);
    if (!f)
        endommage(QStringLiteral("« %1 » : %2").arg(nom, texte_erreur(zip_get_error(archive_))));
    QByteArray octets(qsizetype(st.size), Qt::Uninitialized);
    qint64 lus = 0;
    bool ok = true;
    while (ok && lus < octets.size()) {
        const zip_int64_t n = zip_fread(f, octets.data() + lus, zip_uint64_t(octets.size() - lus));
        ok = n > 0;
        lus += std::max<zip_int64_t>(n, 0);
    }
    // The end must come exactly where declared: that is also where the CRC is checked.
    char de_trop;
    ok = ok && zip_fread(f, &de_trop, 1) == 0;
    const QString detail = ok ? QString() : texte_erreur(zip_file_get_error(f));
    zip_fclose(f);
    if (!ok)
        endommage(QStringLiteral("« %1 » : %2").arg(nom, detail));
    return octets;
}

} // namespace conteneur_zip
