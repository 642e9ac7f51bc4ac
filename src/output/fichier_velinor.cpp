#include "fichier_velinor.h"

#include "import/erreurs.h"
#include "originaux/budget_pixels.h"
#include "output/base64_rapide.h"
#include "output/json_velinor.h"
#include "originaux/memoire_machine.h"
#include "originaux/png_rapide.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QException>
#include <QFuture>
#include <QHash>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>

namespace fichier_velinor {
namespace {

using namespace json_velinor;

// Buffers of a save used again from one image to the next: a photo's are tens
// of megabytes, and fresh ones cost the system a page fault every 4 KB.
class Reserve
{
public:
    QByteArray prendre()
    {
        std::lock_guard verrou(mutex_);
        return libres_.isEmpty() ? QByteArray() : libres_.takeLast();
    }

    void rendre(QByteArray &&tampon)
    {
        std::lock_guard verrou(mutex_);
        if (libres_.size() < 8)
            libres_ << std::move(tampon);
    }

private:
    std::mutex mutex_;
    QList<QByteArray> libres_;
    QList<QByteArray> brouillons_;
};

QByteArray png_base64(const QImage &image, Reserve &reserve)
{
    // Each buffer given back as soon as done with, so that two at most are held at a time.
    QByteArray png = reserve.prendre(), brouillon = reserve.prendre();
    const bool rapide = png_rapide::ecrire(image, png, brouillon);
    reserve.rendre(std::move(brouillon));
    if (!rapide) {
        // Palettes and deep colour: Qt's writer at zlib's fastest level.
        png.clear();
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        image.save(&tampon, "PNG", 85);
    }
    QByteArray texte = reserve.prendre();
    base64_rapide::encoder(png, texte);
    reserve.rendre(std::move(png));
    return texte;
}

QSize taille_vignette(const ElementAEcrire &e)
{
    return e.vignette.isNull() && e.vignette_a_faire.isValid() ? e.vignette_a_faire : e.vignette.size();
}

std::string entete_element(const ElementAEcrire &e)
{
    const QSize taille = taille_vignette(e);
    return "{\"x\": " + reel(e.x) + ", \"y\": " + reel(e.y)
        + ", \"w\": " + std::to_string(taille.width())
        + ", \"h\": " + std::to_string(taille.height()) + ", \"pixmap\": \"";
}

class Ecrivain
{
public:
    explicit Ecrivain(QIODevice &sortie) : sortie_(sortie) {}
    void operator<<(const std::string &s) { ok_ = ok_ && sortie_.write(s.data(), qint64(s.size())) == qint64(s.size()); }
    void operator<<(const QByteArray &s) { ok_ = ok_ && sortie_.write(s) == s.size(); }
    bool ok() const { return ok_; }

private:
    QIODevice &sortie_;
    bool ok_ = true;
};

// A task's result, or its failure as it was thrown: QtConcurrent hands back what
// is not a QException wrapped in a QUnhandledException, and a memory shortage
// inside an encoding must still read as one.
template<typename T>
T resultat(QFuture<T> &tache)
{
    try {
        return tache.result();
    } catch (const QUnhandledException &e) {
        if (e.exception())
            std::rethrow_exception(e.exception());
        throw;
    }
}

// Waits for a task whose result no longer matters; its failure, which
// waitForFinished raises again, has already been told or will not be.
template<typename T>
void attendre(QFuture<T> &tache) noexcept
{
    try {
        tache.waitForFinished();
    } catch (...) {
    }
}

[[noreturn]] void pas_du_json()
{
    illisible(QStringLiteral("ce n'est pas du JSON"));
}

// The file read forwards in blocks: a layout is mostly Base64 text, gigabytes
// for a few dozen photos, so no whole copy of it is ever held.
class Flux
{
public:
    Flux(QIODevice &entree, const Limites &limites) : entree_(entree), limites_(limites) {}

    /// The next byte, not consumed; -1 at the end.
    int voir()
    {
        if (pos_ == bloc_.size() && !remplir())
            return -1;
        return uchar(bloc_.constData()[pos_]);
    }

    int voir_hors_blancs()
    {
        for (;;) {
            const int c = voir();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return c;
            ++pos_;
        }
    }

    void passer(char attendu)
    {
        if (voir_hors_blancs() != attendu)
            pas_du_json();
        ++pos_;
    }

    /// A string whose opening quote is next, handed to `puits(texte, n)` piece by piece;
    /// the long runs without escapes go straight from the block.
    template<typename Puits>
    void chaine(Puits &&puits)
    {
        passer('"');
        for (;;) {
            if (pos_ == bloc_.size() && !remplir())
                pas_du_json();
            const char *debut = bloc_.constData() + pos_;
            const qsizetype reste = bloc_.size() - pos_;
            const char *guillemet = static_cast<const char *>(std::memchr(debut, '"', size_t(reste)));
            const char *fin = guillemet ? guillemet : debut + reste;
            const char *barre = static_cast<const char *>(std::memchr(debut, '\\', size_t(fin - debut)));
            if (barre)
                fin = barre;
            puits(debut, qsizetype(fin - debut));
            pos_ += fin - debut;
            if (barre) {
                ++pos_;
                const char octet = echappement();
                puits(&octet, 1);
            } else if (guillemet) {
                ++pos_;
                return;
            }
        }
    }

    /// One small value (number, name, sheet, provenance…), checked by the JSON library.
    Json valeur()
    {
        const Json v = Json::parse(brut(), nullptr, false);
        if (v.is_discarded())
            pas_du_json();
        return v;
    }

    /// `{ "clé": valeur, … }`: calls `membre(clé)` with the value next.
    template<typename F>
    void objet(F &&membre)
    {
        passer('{');
        if (voir_hors_blancs() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            const Json cle = valeur();
            if (!cle.is_string())
                pas_du_json();
            passer(':');
            voir_hors_blancs();
            membre(cle.get_ref<const std::string &>());
            if (fin_de_suite('}'))
                return;
        }
    }

    /// `[ valeur, … ]`: calls `element()` with each value next.
    template<typename F>
    void tableau(F &&element)
    {
        passer('[');
        if (voir_hors_blancs() == ']') {
            ++pos_;
            return;
        }
        do
            element();
        while (!fin_de_suite(']'));
    }

    /// Any value, checked and dropped without keeping it whole, however long.
    void sauter(int profondeur = 0)
    {
        if (profondeur > limites_.profondeur)
            illisible(QStringLiteral("imbrication trop profonde"));
        switch (voir_hors_blancs()) {
        case '"': chaine(rien); break;
        case '{': objet([&](const std::string &) { sauter(profondeur + 1); }); break;
        case '[': tableau([&] { sauter(profondeur + 1); }); break;
        default: valeur();
        }
    }

private:
    bool remplir()
    {
        // No larger than what is left: a small file costs no megabyte block.
        const qint64 reste = entree_.isSequential() ? TAILLE_BLOC : entree_.bytesAvailable();
        bloc_ = entree_.read(std::clamp<qint64>(reste, 1, TAILLE_BLOC));
        pos_ = 0;
        return !bloc_.isEmpty();
    }

    // After a member or element: true at the closing bracket, false after a comma.
    bool fin_de_suite(char fermante)
    {
        const int c = voir_hors_blancs();
        if (c != ',' && c != fermante)
            pas_du_json();
        ++pos_;
        return c == fermante;
    }

    static void rien(const char *, qsizetype) {}

    char echappement()
    {
        const int c = voir();
        if (c < 0)
            pas_du_json();
        ++pos_;
        char octet;
        switch (c) {
        case '"': case '\\': case '/': octet = char(c); break;
        case 'b': octet = '\b'; break;
        case 'f': octet = '\f'; break;
        case 'n': octet = '\n'; break;
        case 'r': octet = '\r'; break;
        case 't': octet = '\t'; break;
        case 'u': {
            unsigned code = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = voir();
                ++pos_;
                if (!std::isxdigit(h))
                    pas_du_json();
                code = code * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            // Only ASCII is meaningful in Base64; anything else must make its decoding fail.
            octet = code < 0x80 ? char(code) : '\x01';
            break;
        }
        default:
            pas_du_json();
        }
        return octet;
    }

    // The text of one value: up to the comma or bracket that ends it at its own depth.
    std::string brut()
    {
        std::string s;
        int profondeur = 0;
        bool dans_chaine = false;
        voir_hors_blancs();
        for (;;) {
            const int c = voir();
            if (c < 0) {
                if (profondeur || dans_chaine)
                    pas_du_json();
                break;
            }
            if (qsizetype(s.size()) >= limites_.valeur)
                illisible(QStringLiteral("valeur de plus de %1 octets").arg(limites_.valeur));
            if (dans_chaine) {
                s += char(c);
                ++pos_;
                if (c == '\\') {
                    const int d = voir();
                    if (d < 0)
                        pas_du_json();
                    s += char(d);
                    ++pos_;
                } else if (c == '"') {
                    dans_chaine = false;
                }
                continue;
            }
            if (c == '"') {
                dans_chaine = true;
            } else if (c == '{' || c == '[') {
                if (++profondeur > limites_.profondeur)
                    illisible(QStringLiteral("imbrication trop profonde"));
            } else if (c == '}' || c == ']') {
                if (profondeur == 0)
                    break;
                --profondeur;
            } else if (profondeur == 0 && (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                break;
            }
            s += char(c);
            ++pos_;
        }
        return s;
    }

    static constexpr qint64 TAILLE_BLOC = 1 << 20;
    QIODevice &entree_;
    const Limites &limites_;
    QByteArray bloc_;
    qsizetype pos_ = 0;
};

// Our own plain PNGs at disk speed; any other kind, or a damaged one, as Qt reads it.
QImage decoder_png(const QByteArray &png, QByteArray &brouillon)
{
    if (png.isEmpty())
        return QImage();
    if (std::optional<QImage> image = png_rapide::lire(png, &brouillon))
        return std::move(*image);
    QImage image = QImage::fromData(png, "PNG");
    // Qt gives a null image, not an exception, when the pixels find no memory.
    const QSize taille = png_rapide::taille(png);
    if (image.isNull() && taille.isValid() && QImage(taille, QImage::Format_ARGB32).isNull())
        throw std::bad_alloc();
    return image;
}

// A reopened original: the file's PNG, decoded again whenever its pixels are
// asked for, through the originals' cache like any other source.
class SourcePng : public originaux::Source
{
public:
    explicit SourcePng(QByteArray png) : png_(std::move(png)) {}

    QImage decoder() const override
    {
        // A source answers a failure with a null picture, as Qt's readers do.
        try {
            QByteArray brouillon;
            return decoder_png(png_, brouillon);
        } catch (const std::bad_alloc &) {
            return QImage();
        }
    }

    qint64 octets() const override { return png_.size(); }

private:
    const QByteArray png_;
};

// Each image decoded as soon as its text is read, a few at a time so that
// the texts waiting for a thread stay few; results kept in file order. The
// pixels serve only to check the PNG and make one thumbnail, then go.
class Decodages
{
public:
    struct Decode {
        QSize taille;        ///< invalid when the PNG did not decode
        bool alpha = false;
        QByteArray png;      ///< the PNG at its exact size, kept by the original
        QImage vignette;     ///< at the size asked for, when one was
        QByteArray tampon;   ///< the buffer the text was decoded into, to fill again
        QByteArray brouillon; ///< room for the inflated rows of images not decoded in place
    };

    ~Decodages()
    {
        for (auto &f : en_cours_)
            attendre(f);
    }

    /// Empty bytes give an invalid size. `vignette`, when valid, is the size
    /// of the thumbnail to make from the pixels.
    void lancer(QByteArray png, QSize vignette)
    {
        while (int(en_cours_.size()) >= fenetre_)
            recueillir();
        ++lances_;
        QByteArray brouillon = brouillons_.isEmpty() ? QByteArray() : brouillons_.takeLast();
        en_cours_.push_back(QtConcurrent::run([png = std::move(png), brouillon = std::move(brouillon), vignette]() mutable {
            Decode d;
            const QImage image = decoder_png(png, brouillon);
            if (!image.isNull()) {
                d.taille = image.size();
                d.alpha = image.hasAlphaChannel();
                if (vignette.isValid())
                    d.vignette = vignette == image.size()
                        ? image
                        : image.scaled(vignette, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // A copy of its own size: the buffer may be larger, and it serves the next text.
                d.png = QByteArray(png.constData(), png.size());
            }
            d.tampon = std::move(png);
            d.brouillon = std::move(brouillon);
            return d;
        }));
    }

    /// How many images were handed over so far.
    int nombre() const { return lances_; }

    /// A PNG buffer already used: filling it again costs no new pages, which on
    /// tens of megabytes per photo is a good part of the reading time.
    QByteArray tampon()
    {
        return libres_.isEmpty() ? QByteArray() : libres_.takeLast();
    }

    /// Takes back a buffer that was not handed over (an original read twice).
    void rendre(QByteArray png)
    {
        if (libres_.size() < fenetre_)
            libres_ << std::move(png);
    }

    QList<Decode> terminer()
    {
        while (!en_cours_.empty())
            recueillir();
        libres_.clear();
        brouillons_.clear();
        return std::move(decodes_);
    }

private:
    void recueillir()
    {
        Decode d = resultat(en_cours_.front());
        en_cours_.pop_front(); // drops the future's copy: the buffers are ours alone again
        rendre(std::exchange(d.tampon, {}));
        brouillons_ << std::exchange(d.brouillon, {});
        decodes_ << std::move(d);
    }

    const int fenetre_ = std::max(2, QThread::idealThreadCount()) + 1;
    int lances_ = 0;
    std::deque<QFuture<Decode>> en_cours_;
    QList<Decode> decodes_;
    QList<QByteArray> libres_;
    QList<QByteArray> brouillons_;
};

} // namespace

qint64 octets_originaux_par_defaut()
{
    const qint64 machine = qint64(memoire_physique());
    return machine > 0 ? machine / 2 : qint64(4) << 30;
}

QString nom_propose(const QDateTime &quand)
{
    return QStringLiteral("Velinor %1.velinor").arg(quand.toString(QStringLiteral("yyyy-MM-dd HH'h'mm")));
}

QString avec_extension(const QString &chemin)
{
    return chemin.endsWith(QLatin1String(".velinor")) ? chemin : chemin + QStringLiteral(".velinor");
}

bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements,
            const Progression &progression)
{
    Ecrivain out(sortie);
    out << std::string("{\"version\": ") + std::to_string(VERSION_JSON) + ", \"sheets\": [";
    for (int i = 0; i < feuilles.size(); ++i) {
        const Feuille &f = feuilles[i];
        out << std::string(i ? ", " : "") + "{\"x\": " + reel(f.x) + ", \"y\": " + reel(f.y)
                + ", \"w\": " + reel(f.w) + ", \"h\": " + reel(f.h) + "}";
    }
    out << std::string("], \"items\": [");

    // Each distinct image (a grid's copies share one original) is encoded once,
    // in order of first use, and its text kept only until its last use.
    struct Distincte {
        const QImage *vignette; ///< null for an original
        Original original;
        int derniere;
        QSize a_faire = {}; ///< a thumbnail of the original, not made yet
    };
    QList<Distincte> distinctes;
    QHash<qint64, int> par_vignette, par_original;
    QHash<QPair<qint64, QPair<int, int>>, int> par_vignette_a_faire;
    QList<std::pair<int, int>> refs; // per element: its thumbnail's and its original's rank
    auto rang = [&](auto &index, const auto &cle, Distincte nouvelle, int element) {
        auto it = index.constFind(cle);
        if (it == index.cend()) {
            it = index.insert(cle, int(distinctes.size()));
            distinctes.append(std::move(nouvelle));
        }
        distinctes[*it].derniere = element;
        return *it;
    };
    for (int i = 0; i < elements.size(); ++i) {
        const ElementAEcrire &e = elements[i];
        const QSize a_faire = e.vignette.isNull() ? e.vignette_a_faire : QSize();
        const int vignette = a_faire.isValid()
            ? rang(par_vignette_a_faire, qMakePair(e.original.cle(), qMakePair(a_faire.width(), a_faire.height())),
                   {nullptr, e.original, i, a_faire}, i)
            : rang(par_vignette, e.vignette.cacheKey(), {&e.vignette, {}, i}, i);
        refs.append({vignette, rang(par_original, e.original.cle(), {nullptr, e.original, i}, i)});
    }

    // A few encodings run ahead while the texts are written in order, so memory stays bounded.
    const int fenetre = std::max(2, QThread::idealThreadCount()) + 1;
    Reserve reserve;
    std::deque<QFuture<QByteArray>> en_cours;
    // However this ends, no encoding is left running on the buffers above.
    struct Attente {
        std::deque<QFuture<QByteArray>> &f;
        ~Attente()
        {
            for (auto &x : f)
                attendre(x);
        }
    } attente{en_cours};
    int lancees = 0, recueillies = 0;
    QHash<int, QByteArray> textes;
    auto texte = [&](int k) -> const QByteArray & {
        while (!textes.contains(k)) {
            while (lancees < distinctes.size() && int(en_cours.size()) < fenetre) {
                const Distincte &d = distinctes[lancees++];
                if (d.vignette)
                    en_cours.push_back(QtConcurrent::run([image = d.vignette, &reserve] {
                        return png_base64(*image, reserve);
                    }));
                else if (d.a_faire.isValid())
                    en_cours.push_back(QtConcurrent::run([original = d.original, taille = d.a_faire, &reserve] {
                        return png_base64(original.reduite(taille), reserve);
                    }));
                else
                    // Decoded, encoded, let go: only the window's originals are in memory.
                    en_cours.push_back(QtConcurrent::run([original = d.original, &reserve] {
                        return png_base64(original.image_passagere(), reserve);
                    }));
            }
            textes.insert(recueillies++, resultat(en_cours.front()));
            en_cours.pop_front();
        }
        return textes[k];
    };
    for (int i = 0; i < elements.size() && out.ok(); ++i) {
        const ElementAEcrire &e = elements[i];
        const auto [vignette, original] = refs[i];
        out << std::string(i ? ", " : "") + entete_element(e);
        out << texte(vignette);
        out << std::string("\", \"original\": \"");
        out << texte(original);
        out << "\", \"origine\": " + origine_json(e.origine) + "}";
        for (int k : {vignette, original})
            if (distinctes[k].derniere == i)
                reserve.rendre(textes.take(k));
        if (progression)
            progression({i + 1, int(elements.size()), double(i + 1) / double(elements.size())});
    }
    out << std::string("]}");
    return out.ok();
}

QString message_d_echec(const QString &chemin, const QString &raison)
{
    return QStringLiteral("L'enregistrement de « %1 » a échoué :\n%2").arg(chemin, raison);
}

namespace {

// Elements whose originals are the same PNG bytes with the same provenance
// share one image: a grid of copies reopens as copies of one picture.
QByteArray cle_original(const QByteArray &png, const std::optional<Origine> &origine)
{
    // One pass over the bytes (a layout holds a gigabyte of them), and the last
    // ones, which hold the CRC of the final image data chunk.
    QByteArray cle = QByteArray::number(quint64(qHash(png, 0x5eed))) + ' ' + QByteArray::number(png.size()) + ' '
        + png.right(16).toHex();
    if (origine)
        cle += ' ' + origine->chemin.toUtf8() + '\n' + QByteArray::number(origine->page) + '/'
            + QByteArray::number(origine->pages);
    return cle;
}

// The pixel count a PNG declares in its header, read before anything is decoded.
qint64 pixels_declares(const QByteArray &png)
{
    const QSize taille = png_rapide::taille(png);
    return taille.isValid() ? qint64(taille.width()) * taille.height() : 0;
}

MiseEnPage _lire(QIODevice &entree, const Limites &limites, const Progression &progression)
{
    // A byte-order mark, as some editors write before UTF-8 text.
    if (entree.peek(3) == "\xEF\xBB\xBF")
        entree.skip(3);
    Flux flux(entree, limites);
    MiseEnPage resultat;
    Decodages decodages;
    QHash<QByteArray, int> originaux;  // sharing key → rank of its decoding
    QList<int> decodage_de;            // per element, the rank of its original's decoding
    QList<int> premier_element;        // per decoding, the rank of the first element that uses it
    qint64 aire_elements = 0, aire_vignettes = 0, octets_originaux = 0, plus_gros = 0;
    auto trop_lourds = [&limites] {
        illisible(QStringLiteral("les images d'origine réunies pèsent plus de %1 Mo")
                      .arg(limites.octets_originaux >> 20));
    };
    // A sheet's or an element's fault is told only once the whole file has proved to be JSON.
    std::optional<ErreurLecture> faute_feuilles, faute_elements;
    auto verifier = [](std::optional<ErreurLecture> &faute, auto &&etape) {
        if (faute)
            return;
        try {
            etape();
        } catch (const ErreurLecture &e) {
            faute = e;
        }
    };
    int feuilles = 0, elements = 0;

    if (flux.voir_hors_blancs() != '{')
        pas_du_json();
    flux.objet([&](const std::string &cle) {
        if (cle == "sheets" && flux.voir_hors_blancs() == '[') {
            flux.tableau([&] {
                const Json f = flux.valeur();
                verifier(faute_feuilles, [&] {
                    if (++feuilles > limites.feuilles)
                        illisible(QStringLiteral("plus de %1 feuilles").arg(limites.feuilles));
                    const QString ou = QStringLiteral("feuille %1").arg(feuilles);
                    if (!f.is_object())
                        illisible(ou);
                    resultat.feuilles.append(Feuille{0, 0, longueur(f, "w", ou, limites.cote),
                                                     longueur(f, "h", ou, limites.cote)});
                });
            });
        } else if (cle == "items" && flux.voir_hors_blancs() == '[') {
            flux.tableau([&] {
                const QString ou = QStringLiteral("élément %1").arg(++elements);
                if (flux.voir_hors_blancs() != '{') {
                    flux.sauter();
                    verifier(faute_elements, [&] { illisible(ou); });
                    return;
                }
                Json membres = Json::object();
                QByteArray png;
                bool original = false;
                flux.objet([&](const std::string &nom) {
                    const bool texte = flux.voir_hors_blancs() == '"';
                    if (nom == "original" && texte) {
                        base64_rapide::Decodeur base64(decodages.tampon());
                        // No text is decoded beyond what the originals may still hold, or
                        // beyond the largest held so far, which a shared copy would repeat.
                        const qint64 reste = limites.octets_originaux - octets_originaux + plus_gros;
                        qint64 lus = 0;
                        bool trop = false;
                        if (faute_elements)
                            flux.sauter();
                        else
                            flux.chaine([&](const char *t, qsizetype n) {
                                if (trop || (lus += n) / 4 * 3 > reste) {
                                    trop = true;
                                    return;
                                }
                                base64.ajouter(t, n);
                            });
                        png = base64.fin();
                        if (trop)
                            verifier(faute_elements, trop_lourds);
                        original = true;
                        membres.erase(nom);
                    } else if (nom == "x" || nom == "y" || nom == "w" || nom == "h" || nom == "origine"
                               || nom == "original") {
                        membres[nom] = flux.valeur();
                        original = original && nom != "original";
                    } else {
                        flux.sauter(); // the thumbnail is made again from the original; the rest is not ours
                    }
                });
                verifier(faute_elements, [&] {
                    if (elements > limites.elements)
                        illisible(QStringLiteral("plus de %1 éléments").arg(limites.elements));
                    if (!original)
                        illisible(QStringLiteral("%1 : image d'origine manquante").arg(ou));
                    ElementLu e{nombre(membres, "x", ou), nombre(membres, "y", ou),
                                cote(membres, "w", ou, limites.cote), cote(membres, "h", ou, limites.cote),
                                Original(), origine_lue(membres, ou), QImage()};
                    verifier_element(e, ou, limites, aire_elements);
                    const qint64 aire = qint64(e.w) * e.h;

                    const QByteArray cle = cle_original(png, e.origine);
                    auto deja = originaux.constFind(cle);
                    if (deja != originaux.cend()) {
                        decodage_de << *deja;
                        decodages.rendre(std::move(png));
                    } else {
                        if (const QSize t = png_rapide::taille(png); t.isValid() && !budget_pixels::accepte(t))
                            illisible(QStringLiteral("%1 : %2").arg(ou, image_trop_grande(QStringLiteral("PNG"), t)));
                        if (pixels_declares(png) > limites.pixels_original)
                            illisible(QStringLiteral("%1 : image d'origine trop grande").arg(ou));
                        if ((octets_originaux += png.size()) > limites.octets_originaux)
                            trop_lourds();
                        plus_gros = std::max(plus_gros, qint64(png.size()));
                        originaux.insert(cle, decodages.nombre());
                        decodage_de << decodages.nombre();
                        premier_element << int(resultat.elements.size());
                        const bool vignette = (aire_vignettes += aire) <= limites.aire_vignettes;
                        decodages.lancer(std::move(png), vignette ? QSize(e.w, e.h) : QSize());
                    }
                    resultat.elements.append(std::move(e));
                    if (progression && !entree.isSequential() && entree.size() > 0)
                        progression({int(resultat.elements.size()), 0,
                                     std::min(1.0, double(entree.pos()) / double(entree.size()))});
                });
            });
        } else {
            flux.sauter();
        }
    });
    if (flux.voir_hors_blancs() != -1)
        pas_du_json();
    if (faute_feuilles)
        throw *faute_feuilles;
    if (faute_elements)
        throw *faute_elements;

    QList<Decodages::Decode> decodes = decodages.terminer();
    QList<Original> lus;
    for (int k = 0; k < decodes.size(); ++k) {
        Decodages::Decode &d = decodes[k];
        if (!d.taille.isValid())
            illisible(QStringLiteral("élément %1 : image d'origine illisible").arg(premier_element[k] + 1));
        // The provenance of its first element, which every element sharing it has too.
        lus << Original(std::make_shared<SourcePng>(std::exchange(d.png, {})), d.taille, d.alpha,
                        resultat.elements[premier_element[k]].origine);
    }
    for (int i = 0; i < resultat.elements.size(); ++i) {
        ElementLu &e = resultat.elements[i];
        const Decodages::Decode &d = decodes[decodage_de[i]];
        e.original = lus[decodage_de[i]];
        if (d.vignette.size() == QSize(e.w, e.h))
            e.vignette = d.vignette;
    }
    if (progression)
        progression({int(resultat.elements.size()), int(resultat.elements.size()), 1.0});
    return resultat;
}

} // namespace

MiseEnPage lire_json(QIODevice &entree, const Limites &limites, const Progression &progression)
{
    // Whatever goes wrong inside, the caller gets a message and never a crash.
    try {
        return _lire(entree, limites, progression);
    } catch (const ErreurLecture &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw ErreurLecture(QStringLiteral("La mémoire manque pour ouvrir cette mise en page."));
    } catch (const std::exception &e) {
        illisible(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        illisible(QStringLiteral("erreur inattendue"));
    }
}

} // namespace fichier_velinor
