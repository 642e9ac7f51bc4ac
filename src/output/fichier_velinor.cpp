#include "fichier_velinor.h"

#include "import/erreurs.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <deque>

namespace fichier_velinor {
namespace {

using Json = nlohmann::json;

// Guards against a damaged file asking for a gigantic thumbnail.
constexpr int COTE_MAX = 100000;

QByteArray png_base64(const QImage &image)
{
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    // Quality 85 is zlib level 1: about three times faster than the default
    // level on photos, for a file no larger.
    image.save(&tampon, "PNG", 85);
    return png.toBase64();
}

struct Encodage {
    QByteArray vignette;
    QByteArray original;
};

std::string entete_element(const ElementAEcrire &e)
{
    return "{\"x\": " + reel(e.x) + ", \"y\": " + reel(e.y)
        + ", \"w\": " + std::to_string(e.vignette.width())
        + ", \"h\": " + std::to_string(e.vignette.height()) + ", \"pixmap\": \"";
}

std::string origine_json(const std::optional<Origine> &o)
{
    if (!o)
        return "null";
    return "{\"chemin\": " + texte_ascii(o->chemin) + ", \"page\": " + std::to_string(o->page)
        + ", \"pages\": " + std::to_string(o->pages)
        + ", \"est_image\": " + (o->est_image ? "true" : "false") + "}";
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

[[noreturn]] void illisible(const QString &detail)
{
    throw ErreurLecture(QStringLiteral("Ce fichier n'est pas une mise en page Velinor lisible (%1).")
                            .arg(detail));
}

double nombre(const Json &objet, const char *cle, const QString &ou)
{
    auto it = objet.find(cle);
    if (it == objet.end() || !it->is_number() || !std::isfinite(it->get<double>()))
        illisible(QStringLiteral("%1 : « %2 » manquant").arg(ou, QLatin1String(cle)));
    return it->get<double>();
}

int cote(const Json &objet, const char *cle, const QString &ou)
{
    const double v = nombre(objet, cle, ou);
    if (v < 1 || v > COTE_MAX)
        illisible(QStringLiteral("%1 : « %2 » invalide").arg(ou, QLatin1String(cle)));
    return int(v);
}

std::optional<Origine> origine_lue(const Json &item)
{
    auto it = item.find("origine");
    if (it == item.end() || !it->is_object())
        return std::nullopt;
    auto chemin = it->find("chemin");
    if (chemin == it->end() || !chemin->is_string() || chemin->get_ref<const std::string &>().empty())
        return std::nullopt;
    Origine o;
    o.chemin = QString::fromStdString(chemin->get<std::string>());
    auto entier = [&](const char *cle) {
        auto v = it->find(cle);
        return v != it->end() && v->is_number() ? int(v->get<double>()) : 1;
    };
    o.page = entier("page");
    o.pages = entier("pages");
    o.est_image = origines::est_image(o.chemin);
    return o;
}

struct Brut {
    double x, y;
    int w, h;
    QByteArray base64;
    std::optional<Origine> origine;
};

QImage decoder(const Brut &brut)
{
    auto decode = QByteArray::fromBase64Encoding(brut.base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decode)
        return QImage();
    return QImage::fromData(*decode, "PNG");
}

} // namespace

QString avec_extension(const QString &chemin)
{
    return chemin.endsWith(QLatin1String(".velinor")) ? chemin : chemin + QStringLiteral(".velinor");
}

std::string reel(double valeur)
{
    if (!std::isfinite(valeur))
        return "0.0";
    char tampon[64];
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur).ptr;
    std::string s(tampon, fin);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string texte_ascii(const QString &texte)
{
    std::string s = "\"";
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '\b': s += "\\b"; break;
        case '\f': s += "\\f"; break;
        default:
            if (u >= 0x20 && u < 0x7f) {
                s += char(u);
            } else {
                char tampon[8];
                std::snprintf(tampon, sizeof tampon, "\\u%04x", unsigned(u));
                s += tampon;
            }
        }
    }
    return s + "\"";
}

bool ecrire(QIODevice &sortie, const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements)
{
    Ecrivain out(sortie);
    out << std::string("{\"version\": ") + std::to_string(VERSION_FICHIER) + ", \"sheets\": [";
    for (int i = 0; i < feuilles.size(); ++i) {
        const Feuille &f = feuilles[i];
        out << std::string(i ? ", " : "") + "{\"x\": " + reel(f.x) + ", \"y\": " + reel(f.y)
                + ", \"w\": " + reel(f.w) + ", \"h\": " + reel(f.h) + "}";
    }
    out << std::string("], \"items\": [");

    // Encode a few images ahead while writing in order, so memory stays bounded.
    const int fenetre = std::max(2, QThread::idealThreadCount() * 2);
    std::deque<QFuture<Encodage>> en_cours;
    int suivant = 0;
    auto lancer = [&] {
        const ElementAEcrire *e = &elements[suivant++];
        en_cours.push_back(QtConcurrent::run([e] {
            return Encodage{png_base64(e->vignette), png_base64(e->original)};
        }));
    };
    for (int i = 0; i < elements.size() && out.ok(); ++i) {
        while (suivant < elements.size() && int(en_cours.size()) < fenetre)
            lancer();
        const Encodage enc = en_cours.front().result();
        en_cours.pop_front();
        const ElementAEcrire &e = elements[i];
        out << std::string(i ? ", " : "") + entete_element(e);
        out << enc.vignette;
        out << std::string("\", \"original\": \"");
        out << enc.original;
        out << "\", \"origine\": " + origine_json(e.origine) + "}";
    }
    for (auto &f : en_cours)
        f.waitForFinished();
    out << std::string("]}");
    return out.ok();
}

bool enregistrer(const QString &chemin, const QList<Feuille> &feuilles,
                 const QList<ElementAEcrire> &elements, QString *erreur)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly)) {
        if (erreur)
            *erreur = QStringLiteral("Impossible d'écrire « %1 » :\n%2").arg(chemin, fichier.errorString());
        return false;
    }
    if (!ecrire(fichier, feuilles, elements) || !fichier.commit()) {
        if (erreur)
            *erreur = QStringLiteral("L'enregistrement de « %1 » a échoué :\n%2").arg(chemin, fichier.errorString());
        fichier.cancelWriting();
        return false;
    }
    return true;
}

MiseEnPage lire(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    const QByteArray contenu = fichier.readAll();
    const Json racine = Json::parse(contenu.constBegin(), contenu.constEnd(), nullptr, false);
    if (racine.is_discarded() || !racine.is_object())
        illisible(QStringLiteral("ce n'est pas du JSON"));

    MiseEnPage resultat;
    auto feuilles = racine.find("sheets");
    if (feuilles != racine.end() && feuilles->is_array()) {
        int n = 0;
        for (const Json &f : *feuilles) {
            const QString ou = QStringLiteral("feuille %1").arg(++n);
            if (!f.is_object())
                illisible(ou);
            resultat.feuilles.append(Feuille{0, 0, double(cote(f, "w", ou)), double(cote(f, "h", ou))});
        }
    }

    auto items = racine.find("items");
    if (items == racine.end() || !items->is_array())
        return resultat;
    QList<Brut> bruts;
    int n = 0;
    for (const Json &item : *items) {
        const QString ou = QStringLiteral("élément %1").arg(++n);
        if (!item.is_object())
            illisible(ou);
        auto original = item.find("original");
        if (original == item.end() || !original->is_string())
            illisible(QStringLiteral("%1 : image d'origine manquante").arg(ou));
        bruts.append(Brut{nombre(item, "x", ou), nombre(item, "y", ou), cote(item, "w", ou),
                          cote(item, "h", ou), QByteArray::fromStdString(original->get<std::string>()),
                          origine_lue(item)});
    }
    const QList<QImage> images = QtConcurrent::blockingMapped(bruts, decoder);
    for (int i = 0; i < bruts.size(); ++i) {
        if (images[i].isNull())
            illisible(QStringLiteral("élément %1 : image d'origine illisible").arg(i + 1));
        const Brut &b = bruts[i];
        resultat.elements.append(ElementLu{b.x, b.y, b.w, b.h, images[i], b.origine});
    }
    return resultat;
}

} // namespace fichier_velinor
