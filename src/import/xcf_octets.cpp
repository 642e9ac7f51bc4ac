#include "xcf_octets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace xcf_octets {
namespace {

constexpr std::size_t TAILLE_MIN = 26;
constexpr std::uint32_t PROP_FIN = 0;
constexpr std::uint32_t PROP_PARASITES = 21;
constexpr std::size_t JPEG_MIN = 500;
constexpr unsigned char PNG[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Big-endian 32-bit word at `p`; the caller has checked that 4 bytes remain.
std::uint32_t mot(std::span<const unsigned char> o, std::size_t p)
{
    return (std::uint32_t(o[p]) << 24) | (std::uint32_t(o[p + 1]) << 16) | (std::uint32_t(o[p + 2]) << 8)
        | std::uint32_t(o[p + 3]);
}

bool image_reconnue(std::span<const unsigned char> d)
{
    if (d.size() >= 2 && d[0] == 0xFF && d[1] == 0xD8)
        return true;
    return d.size() >= sizeof PNG && std::equal(std::begin(PNG), std::end(PNG), d.begin());
}

bool nom_d_apercu(std::span<const unsigned char> nom)
{
    std::string bas;
    bas.reserve(nom.size());
    for (unsigned char c : nom)
        bas.push_back(char(std::tolower(c)));
    return bas.find("thumbnail") != std::string::npos || bas.find("preview") != std::string::npos;
}

// The parasites inside one property's payload [debut, fin).
std::optional<Plage> dans_les_parasites(std::span<const unsigned char> o, std::size_t debut, std::size_t fin)
{
    std::size_t p = debut;
    while (fin - p >= 4) {
        const std::size_t longueur_nom = mot(o, p);
        p += 4;
        if (longueur_nom == 0 || longueur_nom > fin - p)
            return std::nullopt;
        // The name's length counts its terminating zero byte, which is not part of the name.
        std::span<const unsigned char> nom = o.subspan(p, longueur_nom);
        if (!nom.empty() && nom.back() == 0)
            nom = nom.first(nom.size() - 1);
        p += longueur_nom;
        if (fin - p < 8)
            return std::nullopt;
        const std::size_t longueur_donnees = mot(o, p + 4);
        p += 8;
        if (longueur_donnees > fin - p)
            return std::nullopt;
        const std::span<const unsigned char> donnees = o.subspan(p, longueur_donnees);
        if (nom_d_apercu(nom) && image_reconnue(donnees))
            return Plage{p, longueur_donnees};
        p += longueur_donnees;
    }
    return std::nullopt;
}

} // namespace

int version(std::span<const unsigned char> o)
{
    if (o.size() < 13)
        return 0;
    std::string tag(reinterpret_cast<const char *>(o.data() + 9), 4);
    while (!tag.empty() && tag.back() == '\0')
        tag.pop_back();
    if (tag.empty() || tag[0] != 'v')
        return 0;
    const std::size_t chiffres = tag.find_first_not_of('v');
    if (chiffres == std::string::npos)
        return 0;
    int n = 0;
    for (std::size_t i = chiffres; i < tag.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(tag[i])))
            return 0;
        n = n * 10 + (tag[i] - '0');
    }
    return n;
}

std::optional<Plage> parasite_apercu(std::span<const unsigned char> o)
{
    if (o.size() < TAILLE_MIN)
        return std::nullopt;
    std::size_t p = TAILLE_MIN + (version(o) >= 4 ? 4 : 0);
    while (p <= o.size() && o.size() - p >= 8) {
        const std::uint32_t type = mot(o, p);
        const std::size_t longueur = mot(o, p + 4);
        p += 8;
        if (type == PROP_FIN)
            return std::nullopt;
        // A payload that runs past the file's end ends the walk.
        if (longueur > o.size() - p)
            return std::nullopt;
        if (type == PROP_PARASITES && longueur > 0)
            if (auto trouve = dans_les_parasites(o, p, p + longueur))
                return trouve;
        p += longueur;
    }
    return std::nullopt;
}

std::optional<Plage> premier_jpeg(std::span<const unsigned char> o)
{
    // Each start (FF D8 FF) is paired with the first end (FF D9) at least 3
    // bytes after it. Starts only move forward, so their ends do too: one
    // pass over the bytes, where trying each start afresh would be quadratic.
    const std::size_t n = o.size();
    std::size_t fin = 0; // where to look for the next end
    for (std::size_t debut = 0; debut + 3 <= n; ++debut) {
        if (o[debut] != 0xFF || o[debut + 1] != 0xD8 || o[debut + 2] != 0xFF)
            continue;
        fin = std::max(fin, debut + 3);
        while (fin + 2 <= n && !(o[fin] == 0xFF && o[fin + 1] == 0xD9))
            ++fin;
        if (fin + 2 > n)
            return std::nullopt; // no end after this start, nor after any later one
        if (fin + 2 - debut > JPEG_MIN)
            return Plage{debut, fin + 2 - debut};
    }
    return std::nullopt;
}

} // namespace xcf_octets
