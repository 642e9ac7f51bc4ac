/*
 * Writes ZIP archives byte by byte, with its own local headers, central directory and end records,
 * and reads them through libzip over a Qt device by way of a callback source. Ecriture appends
 * each entry at once as a local header followed by its data, and remembers its name, CRC, method,
 * sizes and offset in entrees_. fermer builds the central directory and end records from that
 * list, so every ajouter must come before fermer. The first write failure is kept in erreur_, and
 * every later write then refuses. Lecture opens the archive once and maps each name to its index;
 * lire checks an entry's declared properties against the bounds before reading exactly its
 * declared size.
 */
#include "conteneur_zip.h"

#include "import/erreurs.h"

#include <QIODevice>

#include <zip.h>
#include <zlib.h>

#include <cerrno>

namespace conteneur_zip {

// libzip's source over a Qt device: reading for an archive read, writing (and
// an empty archive to read) for one written. The device is never closed here.
struct Lecture::Etat {
    // Held by reference; the Etat lives in etat_ and is deleted by Lecture, while the device
    // itself is left to its owner.
    QIODevice &appareil;
    // Filled by echec or by libzip helpers, and handed back to libzip on ZIP_SOURCE_ERROR.
    zip_error_t erreur;
};

namespace {

// Records `code` in the state's error and returns -1, the value a libzip source callback returns
// on failure.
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
    // `taille` is supplied by the caller, so STAT and SEEK work against the device's current size.
    switch (commande) {
    case ZIP_SOURCE_OPEN:
        // Opening always rewinds to byte 0, so each open of the source starts reading from the
        // beginning.
        return d.seek(0) ? 0 : echec(e, ZIP_ER_SEEK);
    case ZIP_SOURCE_READ: {
        // Each read asks for at most 1 GiB; for a 3 GiB request this reads 1 GiB, and libzip calls
        // again for the rest. A return of 0 means end of data.
        const qint64 lus = d.read(static_cast<char *>(donnees), qint64(std::min<zip_uint64_t>(longueur, 1 << 30)));
        return lus < 0 ? echec(e, ZIP_ER_READ) : lus;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // Only the size is reported; libzip learns every other property from the archive's own
    // records.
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
        // libzip works out the target from the current position, the size and the seek arguments;
        // a negative result already carries its error in e->erreur.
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
    // Any command not handled above is refused with ZIP_ER_OPNOTSUPP.
    default:
        return echec(e, ZIP_ER_OPNOTSUPP);
    }
}

// The SUPPORTS bitmap lists exactly the commands commun handles, which declares the source
// readable and seekable.
zip_int64_t rappel_lecture(void *etat, void *donnees, zip_uint64_t longueur, zip_source_cmd_t commande)
{
    auto *e = static_cast<Lecture::Etat *>(etat);
    if (commande == ZIP_SOURCE_SUPPORTS)
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_FREE, -1);
    return commun(e, donnees, longueur, commande, e->appareil.size());
}

QString texte_erreur(zip_error_t *erreur)
{
    return QString::fromLocal8Bit(zip_error_strerror(erreur));
}

// Wraps `detail` in the French damaged-container message and throws; control never returns.
[[noreturn]] void endommage(const QString &detail)
{
    throw ErreurLecture(
        QStringLiteral("Ce fichier n'est pas une mise en page Velinor lisible (conteneur endommagé ou incomplet : %1).")
            .arg(detail));
}

} // namespace

namespace {

// Little-endian fields, as ZIP has them.
void champ(QByteArray &b, quint64 v, int octets)
{
    // Writes the low `octets` bytes of v, least significant first: 0x04034b50 over 4 bytes gives
    // 50 4b 03 04.
    for (int i = 0; i < octets; ++i)
        b += char((v >> (8 * i)) & 0xff);
}

// A 32-bit field holding this value means its real value sits in the ZIP64 extra field.
constexpr quint32 PLEIN = 0xffffffffu;

// A fixed date (1 January 2020, midnight, in MS-DOS form): a save of the same
// layout gives the same bytes.
constexpr quint16 HEURE = 0, JOUR = ((2020 - 1980) << 9) | (1 << 5) | 1;

} // namespace

// zlib takes lengths as uInt, so the bytes are fed in chunks of at most 1 GiB; an empty array
// gives the CRC of nothing, 0.
quint32 Ecriture::crc32(const QByteArray &octets)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const char *p = octets.constData();
    for (qint64 reste = octets.size(); reste > 0;) {
        const uInt n = uInt(std::min<qint64>(reste, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(p), n);
        p += n;
        reste -= n;
    }
    return quint32(crc);
}

// erreur_ is sticky: once set, every later write is refused. position_ counts bytes written from
// this writer's first byte, and entry offsets are measured from there.
bool Ecriture::ecrire(const QByteArray &octets)
{
    if (!erreur_.isEmpty())
        return false;
    if (sortie_.write(octets) != octets.size()) {
        erreur_ = sortie_.errorString();
        return false;
    }
    position_ += quint64(octets.size());
    return true;
}

bool Ecriture::entree(Entree e, const QByteArray &donnees)
{
    // The entry's offset is taken before its header is written, since the offset is where that
    // header begins.
    e.position = position_;
    const bool z64 = e.taille >= PLEIN || e.taille_comprimee >= PLEIN;
    QByteArray tete;
    champ(tete, 0x04034b50, 4);
    // ZIP64 needs version 45 to extract; with z64 set, both 32-bit size fields hold PLEIN and the
    // real sizes go in the extra field.
    champ(tete, z64 ? 45 : 20, 2);
    champ(tete, 0x0800, 2); // names in UTF-8
    champ(tete, e.methode, 2);
    champ(tete, HEURE, 2);
    champ(tete, JOUR, 2);
    champ(tete, e.crc, 4);
    champ(tete, z64 ? PLEIN : e.taille_comprimee, 4);
    champ(tete, z64 ? PLEIN : e.taille, 4);
    champ(tete, quint64(e.nom.size()), 2);
    // 20 bytes = 2 for the id + 2 for the length + 16 for the two 8-byte sizes. The uncompressed
    // size comes before the compressed one, the order ZIP64 prescribes.
    champ(tete, z64 ? 20 : 0, 2);
    tete += e.nom;
    if (z64) {
        champ(tete, 0x0001, 2);
        champ(tete, 16, 2);
        champ(tete, e.taille, 8);
        champ(tete, e.taille_comprimee, 8);
    }
    // The entry joins the directory list only when both its header and its data were fully
    // written.
    if (!ecrire(tete) || !ecrire(donnees))
        return false;
    entrees_.append(std::move(e));
    return true;
}

bool Ecriture::ajouter(const QString &nom, const QByteArray &octets, quint32 crc)
{
    // Method 0 (stored): both sizes equal the byte count, and the offset is set by entree.
    return entree({nom.toUtf8(), crc, 0, quint64(octets.size()), quint64(octets.size()), 0}, octets);
}

bool Ecriture::ajouter_comprime(const QString &nom, const QByteArray &octets)
{
    z_stream z{};
    // Negative window bits give raw deflate, with no zlib header or trailer, which is what ZIP
    // method 8 holds.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        erreur_ = QStringLiteral("compression impossible");
        return false;
    }
    // Sized by deflateBound, so one Z_FINISH call is enough; any result other than Z_STREAM_END is
    // treated as failure.
    QByteArray sortie(qsizetype(deflateBound(&z, uLong(octets.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(octets.constData()));
    z.avail_in = uInt(octets.size());
    z.next_out = reinterpret_cast<Bytef *>(sortie.data());
    z.avail_out = uInt(sortie.size());
    const int fin = deflate(&z, Z_FINISH);
    sortie.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    if (fin != Z_STREAM_END) {
        erreur_ = QStringLiteral("compression impossible");
        return false;
    }
    // The CRC covers the uncompressed bytes, and the method is 8 (deflate).
    return entree({nom.toUtf8(), crc32(octets), 8, quint64(octets.size()), quint64(sortie.size()), 0}, sortie);
}

bool Ecriture::fermer()
{
    // The central directory starts here; the end records give this offset.
    const quint64 debut = position_;
    QByteArray repertoire;
    for (const Entree &e : std::as_const(entrees_)) {
        QByteArray extra;
        // Only the fields that overflow go into the extra field, in the order size, compressed
        // size, offset. For a 5 GiB stored entry at offset 100, n = 2 and the length is 16.
        if (e.taille >= PLEIN || e.taille_comprimee >= PLEIN || e.position >= PLEIN) {
            champ(extra, 0x0001, 2);
            const int n = (e.taille >= PLEIN) + (e.taille_comprimee >= PLEIN) + (e.position >= PLEIN);
            champ(extra, quint64(8 * n), 2);
            if (e.taille >= PLEIN)
                champ(extra, e.taille, 8);
            if (e.taille_comprimee >= PLEIN)
                champ(extra, e.taille_comprimee, 8);
            if (e.position >= PLEIN)
                champ(extra, e.position, 8);
        }
        const bool z64 = !extra.isEmpty();
        champ(repertoire, 0x02014b50, 4);
        // A high byte of 3 marks the archive as made on Unix, which gives the external attributes
        // the meaning of a Unix mode.
        champ(repertoire, 0x0300 | (z64 ? 45 : 20), 2); // made on Unix
        champ(repertoire, z64 ? 45 : 20, 2);
        champ(repertoire, 0x0800, 2);
        champ(repertoire, e.methode, 2);
        champ(repertoire, HEURE, 2);
        champ(repertoire, JOUR, 2);
        champ(repertoire, e.crc, 4);
        champ(repertoire, std::min<quint64>(e.taille_comprimee, PLEIN), 4);
        champ(repertoire, std::min<quint64>(e.taille, PLEIN), 4);
        champ(repertoire, quint64(e.nom.size()), 2);
        champ(repertoire, quint64(extra.size()), 2);
        champ(repertoire, 0, 2); // comment
        champ(repertoire, 0, 2); // disk
        champ(repertoire, 0, 2); // internal attributes
        // The Unix mode sits in the upper 16 bits of the external attributes.
        champ(repertoire, quint64(0100644) << 16, 4); // a plain file, rw-r--r--
        champ(repertoire, std::min<quint64>(e.position, PLEIN), 4);
        repertoire += e.nom;
        repertoire += extra;
        // Written a megabyte at a time: a long layout's directory is never held whole twice.
        if (repertoire.size() > (1 << 20)) {
            if (!ecrire(repertoire))
                return false;
            repertoire.clear();
        }
    }
    if (!ecrire(repertoire))
        return false;
    // taille is the directory's length in bytes; nombre is its entry count.
    const quint64 taille = position_ - debut, nombre = quint64(entrees_.size());
    QByteArray fin;
    // The ZIP64 end record and its locator are needed once the count reaches 0xffff or the size or
    // offset reaches PLEIN. ici is where that record starts, and the locator points to it.
    if (nombre >= 0xffff || taille >= PLEIN || debut >= PLEIN) {
        const quint64 ici = position_;
        champ(fin, 0x06064b50, 4);
        // 44 is the length of the ZIP64 end record after this field.
        champ(fin, 44, 8);
        champ(fin, 0x0300 | 45, 2);
        champ(fin, 45, 2);
        champ(fin, 0, 4);
        champ(fin, 0, 4);
        champ(fin, nombre, 8);
        champ(fin, nombre, 8);
        champ(fin, taille, 8);
        champ(fin, debut, 8);
        champ(fin, 0x07064b50, 4);
        champ(fin, 0, 4);
        champ(fin, ici, 8);
        champ(fin, 1, 4);
    }
    // The classic end record is always written; its fields are clamped so that overflowing values
    // read as "see ZIP64".
    champ(fin, 0x06054b50, 4);
    champ(fin, 0, 2);
    champ(fin, 0, 2);
    champ(fin, std::min<quint64>(nombre, 0xffff), 2);
    champ(fin, std::min<quint64>(nombre, 0xffff), 2);
    champ(fin, std::min<quint64>(taille, PLEIN), 4);
    champ(fin, std::min<quint64>(debut, PLEIN), 4);
    champ(fin, 0, 2);
    return ecrire(fin);
}

// etat_ is built first because the callback source reads through it. If the open fails, the source
// is freed here, the state is deleted, and the constructor throws.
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
    // A throwing constructor never runs the destructor, so the archive and the state are released
    // here before rethrowing.
    try {
        const zip_int64_t n = zip_get_num_entries(archive_, 0);
        if (n < 0 || n > bornes_.entrees)
            endommage(QStringLiteral("plus de %1 entrées").arg(bornes_.entrees));
        for (zip_int64_t i = 0; i < n; ++i) {
            // Names are taken raw and decoded as UTF-8; a repeated name is refused, so each name
            // maps to exactly one index.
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
    // zip_discard closes the archive without writing anything back to the device.
    zip_discard(archive_);
    zip_error_fini(&etat_->erreur);
    delete etat_;
}

qint64 Lecture::taille_declaree(const QString &nom) const
{
    const auto it = index_.constFind(nom);
    zip_stat_t st;
    // -1 when the name is absent, the stat fails, no size is known, or the size exceeds qint64.
    if (it == index_.cend() || zip_stat_index(archive_, zip_uint64_t(*it), 0, &st) != 0
        || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
        return -1;
    return qint64(st.size);
}

QByteArray Lecture::lire(const QString &nom, qint64 maximum, std::optional<quint32> *crc) const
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
    // The size is capped by `maximum` and by half of what a QByteArray can address.
    if (st.size > zip_uint64_t(maximum) || st.size > zip_uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        endommage(QStringLiteral("« %1 » annonce %2 octets, plus que permis").arg(nom).arg(st.size));
    if (st.comp_method == ZIP_CM_STORE && st.comp_size != st.size)
        endommage(QStringLiteral("« %1 » : tailles incohérentes").arg(nom));
    // The ratio is checked only above 1 MiB. A 100 MiB entry stored in 100 KiB gives 1024 > 200
    // and is refused; a compressed size of 0 counts as 1.
    if (st.size > (1u << 20) && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > zip_uint64_t(bornes_.taux))
        endommage(QStringLiteral("« %1 » : taux de compression démesuré").arg(nom));
    // A stored entry with a known CRC, read for a caller who asked for `crc`, is opened with
    // ZIP_FL_COMPRESSED, so libzip skips its own CRC check and the CRC is handed back instead.
    // Every other entry gets nullopt.
    const bool brut = crc && st.comp_method == ZIP_CM_STORE && (st.valid & ZIP_STAT_CRC);
    if (crc)
        *crc = brut ? std::optional<quint32>(st.crc) : std::nullopt;
    zip_file_t *f = zip_fopen_index(archive_, zip_uint64_t(*it), brut ? ZIP_FL_COMPRESSED : 0);
    if (!f)
        endommage(QStringLiteral("« %1 » : %2").arg(nom, texte_erreur(zip_get_error(archive_))));
    QByteArray octets(qsizetype(st.size), Qt::Uninitialized);
    qint64 lus = 0;
    bool ok = true;
    // A return of 0 or less ends the loop with ok false, so a truncated entry fails rather than
    // giving short bytes.
    while (ok && lus < octets.size()) {
        const zip_int64_t n = zip_fread(f, octets.data() + lus, zip_uint64_t(octets.size() - lus));
        ok = n > 0;
        lus += std::max<zip_int64_t>(n, 0);
    }
    // The end must come exactly where declared: that is also where the CRC is checked.
    char de_trop;
    ok = ok && zip_fread(f, &de_trop, 1) == 0;
    // The error text is taken before zip_fclose frees the file handle.
    const QString detail = ok ? QString() : texte_erreur(zip_file_get_error(f));
    zip_fclose(f);
    if (!ok)
        endommage(QStringLiteral("« %1 » : %2").arg(nom, detail));
    return octets;
}

} // namespace conteneur_zip
