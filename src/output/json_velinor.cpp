#include "json_velinor.h"

#include "import/erreurs.h"
#include "output/fichier_velinor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace json_velinor {
namespace {

// The digest and the crop of a source, when the file holds them whole and sound.
void empreinte_lue(const Json &origine, Origine &o)
{
    auto empreinte = origine.find("empreinte");
    if (empreinte != origine.end() && empreinte->is_string()) {
        const QByteArray hex = QByteArray::fromStdString(empreinte->get<std::string>());
        const QByteArray octets = QByteArray::fromHex(hex);
        if (hex.size() == 64 && octets.toHex() == hex.toLower())
            o.empreinte = octets;
    }
    auto r = origine.find("recadrage");
    if (r == origine.end() || !r->is_array() || r->size() != 4)
        return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const Json &x = (*r)[size_t(i)];
        if (!x.is_number() || !std::isfinite(x.get<double>()) || x.get<double>() < 0 || x.get<double>() > 1)
            return;
        v[i] = x.get<double>();
    }
    const QRectF part(v[0], v[1], v[2], v[3]);
    if (part.width() > 0 && part.height() > 0 && part.right() <= 1 + 1e-9 && part.bottom() <= 1 + 1e-9)
        o.recadrage = part;
}

} // namespace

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

// A length in points, kept real: custom sheets are whole millimetres, not whole points.
double longueur(const Json &objet, const char *cle, const QString &ou, double maximum)
{
    const double v = nombre(objet, cle, ou);
    if (!(v >= 1 && v <= maximum))
        illisible(QStringLiteral("%1 : « %2 » invalide").arg(ou, QLatin1String(cle)));
    return v;
}

// An element's shown size, whole in the file; checked before any conversion.
int cote(const Json &objet, const char *cle, const QString &ou, double maximum)
{
    return int(longueur(objet, cle, ou, std::min(maximum, double(std::numeric_limits<int>::max()))));
}

void verifier_element(const fichier_velinor::ElementLu &e, const QString &ou, const fichier_velinor::Limites &limites,
                      qint64 &aire_elements)
{
    if (std::abs(e.x) > limites.position || std::abs(e.y) > limites.position)
        illisible(QStringLiteral("%1 : position hors du bureau").arg(ou));
    const qint64 aire = qint64(e.w) * e.h;
    if (aire > limites.aire_element)
        illisible(QStringLiteral("%1 : taille %2 × %3 démesurée").arg(ou).arg(e.w).arg(e.h));
    if ((aire_elements += aire) > limites.aire_elements)
        illisible(QStringLiteral("les éléments réunis sont trop grands"));
}

std::optional<Origine> origine_lue(const Json &item, const QString &ou)
{
    auto it = item.find("origine");
    if (it == item.end() || !it->is_object())
        return std::nullopt;
    auto chemin = it->find("chemin");
    if (chemin == it->end() || !chemin->is_string() || chemin->get_ref<const std::string &>().empty())
        return std::nullopt;
    Origine o;
    o.chemin = QString::fromStdString(chemin->get<std::string>());
    // A page rank: a whole number from 1 within an int, 1 when absent.
    auto rang = [&](const char *cle) {
        auto v = it->find(cle);
        if (v == it->end() || v->is_null())
            return 1;
        const double d = v->is_number() ? v->get<double>() : 0;
        if (!(d >= 1 && d <= double(std::numeric_limits<int>::max())) || d != std::floor(d))
            illisible(QStringLiteral("%1 : « %2 » invalide").arg(ou, QLatin1String(cle)));
        return int(d);
    };
    o.page = rang("page");
    o.pages = rang("pages");
    o.est_image = origines::est_image(o.chemin);
    empreinte_lue(*it, o);
    return o;
}

std::string origine_json(const std::optional<Origine> &o)
{
    if (!o)
        return "null";
    std::string texte = "{\"chemin\": " + fichier_velinor::texte_ascii(o->chemin) + ", \"page\": " + std::to_string(o->page)
        + ", \"pages\": " + std::to_string(o->pages) + ", \"est_image\": " + (o->est_image ? "true" : "false");
    // Members that earlier readers skip: what proves the source unchanged, and the part of it shown.
    if (!o->empreinte.isEmpty())
        texte += ", \"empreinte\": \"" + o->empreinte.toHex().toStdString() + "\"";
    if (!o->recadrage.isEmpty())
        texte += ", \"recadrage\": [" + fichier_velinor::reel(o->recadrage.x()) + ", " + fichier_velinor::reel(o->recadrage.y()) + ", "
            + fichier_velinor::reel(o->recadrage.width()) + ", " + fichier_velinor::reel(o->recadrage.height()) + "]";
    return texte + "}";
}

} // namespace json_velinor

namespace fichier_velinor {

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

} // namespace fichier_velinor

