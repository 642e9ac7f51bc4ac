#include "protection_office.h"

#include "import/erreurs.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>

#include <zlib.h>

namespace protection_office {
namespace {

constexpr quint32 FIN_DE_CHAINE = 0xFFFFFFFE;
constexpr quint32 SECTEUR_MAX = 0xFFFFFFFA; // above: free, end of chain and special markers
/// What one check may read in all: the directory of a large file and a few sectors.
constexpr qint64 LECTURE_MAX = 4 << 20;
/// What one check may do in all, sectors found again in the cache included: a
/// file whose chains turn round on themselves costs no new read, only steps.
constexpr int PAS_MAX = 1 << 18;
/// How often the walk looks at the stop, in steps.
constexpr int PAS_ENTRE_ARRETS = 1024;
constexpr int ENTREES_MAX = 4096;

quint16 u16(const QByteArray &o, qsizetype i)
{
    return quint16(uchar(o[i])) | quint16(uchar(o[i + 1])) << 8;
}

quint32 u32(const QByteArray &o, qsizetype i)
{
    return quint32(u16(o, i)) | quint32(u16(o, i + 2)) << 16;
}

struct Entree {
    QString nom;
    int type = 0; // 1 storage, 2 stream, 5 root
    quint32 debut = 0;
    quint64 taille = 0;
};

/// A chain of sectors, walked once as far as asked and remembered; a sector
/// met twice ends it, so a chain that loops is only as long as its distinct sectors.
struct Chaine {
    explicit Chaine(quint32 debut = FIN_DE_CHAINE) : suivant(debut) {}
    QList<quint32> secteurs;
    QSet<quint32> vus;
    quint32 suivant;
};

/// A compound file read sector by sector on demand, within one budget of bytes
/// read and one of steps for the whole check.
class Compose
{
public:
    explicit Compose(QIODevice &f) : f_(f) {}

    bool ouvrir()
    {
        entete_ = lire(0, 512);
        if (entete_.size() < 512 || !entete_.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
            return false;
        const int decalage = u16(entete_, 0x1E);
        if ((decalage != 9 && decalage != 12) || u16(entete_, 0x20) != 6)
            return false;
        taille_secteur_ = 1 << decalage;
        coupure_mini_ = u32(entete_, 0x38);
        secteurs_du_fichier_ = quint32(qMin<qint64>((f_.size() - 1) / taille_secteur_, SECTEUR_MAX));
        minifat_ = Chaine(u32(entete_, 0x3C));
        return lire_table();
    }

    /// The directory's entries, as far as its chain could be read.
    QList<Entree> repertoire()
    {
        QList<Entree> entrees;
        Chaine chaine(u32(entete_, 0x30));
        for (quint32 rang = 0; entrees.size() < ENTREES_MAX; ++rang) {
            const auto s = dans_la_chaine(chaine, rang);
            if (!s)
                break;
            const QByteArray secteur = lire_secteur(*s);
            if (secteur.isEmpty())
                break;
            for (int i = 0; i + 128 <= secteur.size(); i += 128) {
                Entree e;
                const int octets = qMin<int>(u16(secteur, i + 0x40), 64);
                e.nom = QString::fromUtf16(reinterpret_cast<const char16_t *>(secteur.constData() + i),
                                           qMax(0, octets / 2 - 1));
                e.type = uchar(secteur[i + 0x42]);
                e.debut = u32(secteur, i + 0x74);
                e.taille = u32(secteur, i + 0x78);
                if (taille_secteur_ == 4096)
                    e.taille |= quint64(u32(secteur, i + 0x7C)) << 32;
                entrees << e;
            }
        }
        if (!entrees.isEmpty())
            racine_ = Chaine(entrees.first().debut);
        return entrees;
    }

    /// The first `n` bytes of a stream (fewer when it is shorter or cut).
    QByteArray debut_du_flux(const Entree &e, int n)
    {
        n = int(qMin<quint64>(n, e.taille));
        QByteArray flux;
        if (e.taille < coupure_mini_) {
            // Small streams live in 64-byte sectors inside the root's stream.
            quint32 m = e.debut;
            QSet<quint32> vus;
            while (flux.size() < n && m <= SECTEUR_MAX && !vus.contains(m) && vus.size() < 64) {
                vus.insert(m);
                const qint64 position = qint64(m) * 64;
                const auto secteur = dans_la_chaine(racine_, quint32(position / taille_secteur_));
                if (!secteur)
                    return {};
                const QByteArray s = lire_secteur(*secteur);
                if (s.isEmpty())
                    return {};
                flux += s.mid(position % taille_secteur_, 64);
                const auto suivant = entree_de(minifat_, m);
                if (!suivant)
                    break;
                m = *suivant;
            }
        } else {
            Chaine chaine(e.debut);
            for (quint32 rang = 0; flux.size() < n; ++rang) {
                const auto s = dans_la_chaine(chaine, rang);
                if (!s)
                    break;
                const QByteArray secteur = lire_secteur(*s);
                if (secteur.isEmpty())
                    return {};
                flux += secteur;
            }
        }
        return flux.left(n);
    }

private:
    /// One step of the walk. The stop is looked at now and then: a stopped
    /// batch leaves through pont::Annulation.
    bool avancer()
    {
        if (++pas_ > PAS_MAX)
            return false;
        if (pas_ % PAS_ENTRE_ARRETS == 0)
            verifier_arret();
        return true;
    }

    QByteArray lire(qint64 position, qint64 n)
    {
        if (lu_ + n > LECTURE_MAX || !f_.seek(position))
            return {};
        lu_ += n;
        return f_.read(n);
    }

    QByteArray lire_secteur(quint32 s)
    {
        if (s > secteurs_du_fichier_ || !avancer())
            return {};
        const auto trouve = secteurs_.constFind(s);
        if (trouve != secteurs_.constEnd())
            return *trouve;
        QByteArray o = lire((qint64(s) + 1) * taille_secteur_, taille_secteur_);
        if (o.size() != taille_secteur_)
            return {};
        secteurs_.insert(s, o);
        return o;
    }

    /// The numbers of the allocation table's sectors, read once: the first 109 in
    /// the header, the others in the chain of extra sectors, each ending with
    /// the next one's number. No more than the file's sectors need.
    bool lire_table()
    {
        const quint32 par_secteur = quint32(taille_secteur_ / 4);
        const quint32 utiles = secteurs_du_fichier_ / par_secteur + 1;
        const quint32 annonces = qMin(u32(entete_, 0x2C), utiles);
        for (quint32 rang = 0; rang < qMin<quint32>(annonces, 109); ++rang)
            table_ << u32(entete_, 0x4C + 4 * rang);
        QSet<quint32> vus;
        quint32 s = u32(entete_, 0x44);
        while (quint32(table_.size()) < annonces && s <= SECTEUR_MAX && !vus.contains(s)) {
            vus.insert(s);
            const QByteArray o = lire_secteur(s);
            if (o.isEmpty())
                break;
            for (quint32 i = 0; i + 1 < par_secteur && quint32(table_.size()) < annonces; ++i)
                table_ << u32(o, 4 * i);
            s = u32(o, 4 * (par_secteur - 1));
        }
        return !table_.isEmpty();
    }

    /// Entry `rang` of the table spread over the sectors of `chaine`.
    std::optional<quint32> entree_de(Chaine &chaine, quint32 rang)
    {
        const quint32 par_secteur = quint32(taille_secteur_ / 4);
        const auto s = dans_la_chaine(chaine, rang / par_secteur);
        if (!s)
            return std::nullopt;
        const QByteArray o = lire_secteur(*s);
        if (o.isEmpty())
            return std::nullopt;
        return u32(o, 4 * (rang % par_secteur));
    }

    /// The next sector after `s` in the allocation table.
    std::optional<quint32> fat(quint32 s)
    {
        const quint32 par_secteur = quint32(taille_secteur_ / 4);
        if (s / par_secteur >= quint32(table_.size()))
            return std::nullopt;
        const QByteArray o = lire_secteur(table_[s / par_secteur]);
        if (o.isEmpty())
            return std::nullopt;
        return u32(o, 4 * (s % par_secteur));
    }

    /// The `rang`-th sector of `chaine`, extending its walk as far as needed.
    std::optional<quint32> dans_la_chaine(Chaine &chaine, quint32 rang)
    {
        if (rang > secteurs_du_fichier_)
            return std::nullopt;
        while (quint32(chaine.secteurs.size()) <= rang) {
            const quint32 s = chaine.suivant;
            if (s > secteurs_du_fichier_ || chaine.vus.contains(s) || !avancer())
                return std::nullopt;
            chaine.vus.insert(s);
            chaine.secteurs << s;
            chaine.suivant = fat(s).value_or(FIN_DE_CHAINE);
        }
        return chaine.secteurs[rang];
    }

    QIODevice &f_;
    QByteArray entete_;
    int taille_secteur_ = 512;
    quint32 coupure_mini_ = 4096;
    quint32 secteurs_du_fichier_ = 0;
    qint64 lu_ = 0;
    int pas_ = 0;
    QList<quint32> table_;
    Chaine racine_, minifat_;
    QHash<quint32, QByteArray> secteurs_;
};

bool nomme(const Entree &e, const char *nom)
{
    return e.nom.compare(QLatin1String(nom), Qt::CaseInsensitive) == 0;
}

// Word 97-2003: fEncrypted in the FIB at the start of the WordDocument stream.
bool word_chiffre(const QByteArray &fib)
{
    return fib.size() >= 12 && u16(fib, 0) == 0xA5EC && (u16(fib, 0x0A) & 0x0100);
}

// Excel 97-2003: a FILEPASS record among the first records of the workbook globals.
bool excel_chiffre(const QByteArray &flux)
{
    for (qsizetype i = 0; i + 4 <= flux.size(); i += 4 + u16(flux, i + 2)) {
        const quint16 type = u16(flux, i);
        if (type == 0x002F)
            return true;
        if (type == 0x000A) // end of the globals
            break;
    }
    return false;
}

// PowerPoint 97-2003: the CurrentUserAtom's header token after its 8-byte record header and size.
bool powerpoint_chiffre(const QByteArray &utilisateur)
{
    return utilisateur.size() >= 16 && u32(utilisateur, 12) == 0xF3D1C4DF;
}


// An OpenDocument file saved with a password keeps its manifest readable and
// lists there how each part is encrypted.
constexpr qint64 MANIFESTE_MAX = 1 << 20;

QByteArray inflater(const QByteArray &comprime, qint64 plafond)
{
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray sortie;
    char tampon[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(comprime.constData()));
    z.avail_in = uInt(comprime.size());
    int r = Z_OK;
    while (r == Z_OK && sortie.size() < plafond) {
        z.next_out = reinterpret_cast<Bytef *>(tampon);
        z.avail_out = sizeof tampon;
        r = inflate(&z, Z_NO_FLUSH);
        sortie.append(tampon, qsizetype(sizeof tampon - z.avail_out));
        if (r == Z_BUF_ERROR || (r == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return sortie;
}

bool opendocument_chiffre(QIODevice &f)
{
    const qint64 taille = f.size();
    const qint64 queue = qMin<qint64>(taille, 65557);
    if (!f.seek(taille - queue))
        return false;
    const QByteArray fin = f.read(queue);
    const qsizetype eocd = fin.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (eocd < 0 || eocd + 22 > fin.size())
        return false;
    const quint32 taille_rep = u32(fin, eocd + 12), debut_rep = u32(fin, eocd + 16);
    if (taille_rep > MANIFESTE_MAX || !f.seek(debut_rep))
        return false;
    const QByteArray rep = f.read(taille_rep);
    for (qsizetype i = 0; i + 46 <= rep.size() && rep.mid(i, 4) == QByteArrayLiteral("PK\x01\x02");) {
        const quint16 methode = u16(rep, i + 10);
        const quint32 comprime = u32(rep, i + 20);
        const quint16 n = u16(rep, i + 28), extra = u16(rep, i + 30), commentaire = u16(rep, i + 32);
        const quint32 local = u32(rep, i + 42);
        if (rep.mid(i + 46, n) == QByteArrayLiteral("META-INF/manifest.xml")) {
            if (comprime > MANIFESTE_MAX || !f.seek(local))
                return false;
            const QByteArray entete = f.read(30);
            if (entete.size() < 30 || !entete.startsWith(QByteArrayLiteral("PK\x03\x04"))
                || !f.seek(qint64(local) + 30 + u16(entete, 26) + u16(entete, 28)))
                return false;
            const QByteArray donnees = f.read(comprime);
            const QByteArray manifeste = methode == 0 ? donnees : methode == 8 ? inflater(donnees, 4 * MANIFESTE_MAX)
                                                                               : QByteArray();
            return manifeste.contains("encryption-data");
        }
        i += 46 + n + extra + commentaire;
    }
    return false;
}

} // namespace

QString message()
{
    return QStringLiteral("Ce document est protégé par un mot de passe.");
}

bool protege_par_mot_de_passe(QIODevice &octets)
{
    if (octets.peek(4) == QByteArrayLiteral("PK\x03\x04"))
        return opendocument_chiffre(octets);
    Compose compose(octets);
    if (!compose.ouvrir())
        return false;
    for (const Entree &e : compose.repertoire()) {
        if (e.type != 2)
            continue;
        if (nomme(e, "EncryptedPackage") || nomme(e, "EncryptedSummary"))
            return true;
        if (nomme(e, "WordDocument") && word_chiffre(compose.debut_du_flux(e, 12)))
            return true;
        if ((nomme(e, "Workbook") || nomme(e, "Book")) && excel_chiffre(compose.debut_du_flux(e, 4096)))
            return true;
        if (nomme(e, "Current User") && powerpoint_chiffre(compose.debut_du_flux(e, 16)))
            return true;
    }
    return false;
}

bool protege_par_mot_de_passe(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return protege_par_mot_de_passe(f);
}

void refuser_si_protege(const QString &chemin)
{
    if (protege_par_mot_de_passe(chemin))
        throw ErreurLecture(message());
}

} // namespace protection_office
