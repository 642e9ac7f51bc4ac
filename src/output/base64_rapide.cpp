#include "base64_rapide.h"

#include "originaux/png_rapide.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace base64_rapide {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Twelve bits at a time: two characters per look-up.
const auto PAIRES = [] {
    std::array<std::array<char, 2>, 4096> t{};
    for (int i = 0; i < 4096; ++i)
        t[i] = {ALPHABET[i >> 6], ALPHABET[i & 63]};
    return t;
}();

// For each of the four places of a group, a character's bits already shifted
// there; outside the alphabet a value with bit 24 set, which one test catches.
constexpr quint32 FAUX = 0x01000000;
const auto PLACES = [] {
    std::array<std::array<quint32, 256>, 4> t{};
    for (auto &place : t)
        place.fill(FAUX);
    for (quint32 i = 0; i < 64; ++i) {
        const auto c = uchar(ALPHABET[i]);
        t[0][c] = i << 18;
        t[1][c] = i << 12;
        t[2][c] = i << 6;
        t[3][c] = i;
    }
    return t;
}();

} // namespace

QByteArray encoder(const QByteArray &octets)
{
    QByteArray texte;
    encoder(octets, texte);
    return texte;
}

void encoder(const QByteArray &octets, QByteArray &texte)
{
    const qsizetype n = octets.size();
    const qsizetype taille = (n + 2) / 3 * 4;
    if (texte.capacity() < taille) {
        texte.resize(taille);
        png_rapide::grandes_pages(texte.data(), size_t(taille));
    }
    texte.resize(taille);
    const auto *e = reinterpret_cast<const uchar *>(octets.constData());
    char *s = texte.data();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, s += 4) {
        const quint32 v = quint32(e[i]) << 16 | quint32(e[i + 1]) << 8 | e[i + 2];
        std::memcpy(s, PAIRES[v >> 12].data(), 2);
        std::memcpy(s + 2, PAIRES[v & 0xFFF].data(), 2);
    }
    if (i < n) {
        const quint32 v = quint32(e[i]) << 16 | (i + 1 < n ? quint32(e[i + 1]) << 8 : 0);
        s[0] = ALPHABET[v >> 18];
        s[1] = ALPHABET[(v >> 12) & 63];
        s[2] = i + 1 < n ? ALPHABET[(v >> 6) & 63] : '=';
        s[3] = '=';
    }
}

void Decodeur::ajouter(const char *texte, qsizetype n)
{
    if (faux_)
        return;
    reserver(n);
    auto *out = reinterpret_cast<uchar *>(sortie_.data()) + taille_;
    const auto *t = reinterpret_cast<const uchar *>(texte);
    qsizetype i = 0;
    // A group left pending by the previous piece is completed first.
    for (; i < n && attente_ != 0 && !faux_; ++i)
        un(texte[i]);
    out = reinterpret_cast<uchar *>(sortie_.data()) + taille_;
    // Whole groups while nothing is pending: four look-ups, one test.
    if (attente_ == 0 && egal_ == 0 && !faux_) {
        for (; i + 4 <= n; i += 4, out += 3) {
            const quint32 v = PLACES[0][t[i]] | PLACES[1][t[i + 1]] | PLACES[2][t[i + 2]] | PLACES[3][t[i + 3]];
            if (v & FAUX)
                break;
            out[0] = uchar(v >> 16);
            out[1] = uchar(v >> 8);
            out[2] = uchar(v);
        }
        taille_ = out - reinterpret_cast<uchar *>(sortie_.data());
    }
    for (; i < n && !faux_; ++i)
        un(texte[i]);
}

QByteArray Decodeur::fin()
{
    if (faux_ || attente_ == 1 || (egal_ && (attente_ + egal_) % 4))
        return QByteArray();
    if (attente_ >= 2)
        sortie_[taille_++] = char(acc_ >> (attente_ == 2 ? 4 : 10));
    if (attente_ == 3)
        sortie_[taille_++] = char(acc_ >> 2);
    sortie_.truncate(taille_);
    return std::move(sortie_);
}

void Decodeur::reserver(qsizetype n)
{
    // Three bytes per group, with room for the groups a pending tail completes.
    const qsizetype besoin = taille_ + n / 4 * 3 + 6;
    if (besoin > sortie_.size()) {
        const bool neuf = besoin > sortie_.capacity();
        // Never asked up to the capacity: a buffer taken over while still shared is copied
        // on resizing, and Qt grows the copy's capacity, so asking for it at each reuse
        // doubled the allocation every time (gigabytes after a few hundred images).
        sortie_.resize(std::max(besoin, sortie_.size() * 2));
        if (neuf)
            png_rapide::grandes_pages(sortie_.data() + taille_, size_t(sortie_.size() - taille_));
    }
}

// One character at a time: the pending tail of a group, and the padding.
void Decodeur::un(char ch)
{
    if (ch == '=') {
        faux_ = attente_ < 2 || ++egal_ > 2;
        return;
    }
    const quint32 v = PLACES[3][uchar(ch)];
    if ((v & FAUX) || egal_) {
        faux_ = true;
        return;
    }
    acc_ = acc_ << 6 | v;
    if (++attente_ == 4) {
        sortie_[taille_++] = char(acc_ >> 16);
        sortie_[taille_++] = char(acc_ >> 8);
        sortie_[taille_++] = char(acc_);
        attente_ = 0;
        acc_ = 0;
    }
}

} // namespace base64_rapide
