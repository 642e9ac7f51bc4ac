/*
 * Compresses a byte buffer into a zlib stream in one greedy pass. Encodeur hashes each position's
 * next three bytes, keeps only the latest position per hash as its one candidate, and records
 * literals and copies with their frequencies. Every SYMBOLES_PAR_BLOC symbols, and once at the
 * end, bloc builds length-limited Huffman codes with construire_code, run-length codes their
 * lengths and writes a dynamic block, or stored blocks when those cost no more. Bits packs all of
 * it least significant bit first into the caller's buffer, sized by borne; zlib adds the two-byte
 * header and the Adler-32 of the input.
 */
#include "deflate_rapide.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace deflate_rapide {
namespace {

// DEFLATE's longest distance, 32768: older candidates are dropped, and -FENETRE in tete_ marks an
// empty slot because p - (-32768) is never below it.
constexpr int FENETRE = 1 << 15;
// The hash table has 2^18 int32 entries, 1 MiB, which is why zlib puts the Encodeur on the heap.
constexpr int BITS_HACHAGE = 18;
// DEFLATE's shortest and longest copy.
constexpr int COPIE_MIN = 3;
constexpr int COPIE_MAX = 258;
// One candidate per position from a large table: on filtered photographs it
// packs as tight as zlib's fastest level walking its chains, in less time.
// Only short matches index the positions they cover, as zlib does.
constexpr int INSERTION_MAX = 4;
// Symbols per block: small enough for the codes to follow the image's regions.
constexpr int SYMBOLES_PAR_BLOC = 1 << 15;
// A stored block's LEN field has 16 bits, so one holds at most 65535 bytes.
constexpr int STOCKE_MAX = 65535;

// 256 bytes, end of block and 29 length codes; 30 distance codes; 19 symbols of the code that
// codes the lengths.
constexpr int N_LITTERAUX = 286;
constexpr int N_DISTANCES = 30;
constexpr int N_LONGUEURS = 19;
constexpr int FIN_DE_BLOC = 256;

// Code c covers BASE[c] up to BASE[c] + 2^BITS[c] - 1, the extra bits giving the offset: length 14
// is code 9 (base 13, 1 extra bit, value 1), written as symbol 266.
constexpr std::array<int, 29> BASE_COPIE = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> BITS_COPIE = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> BASE_DISTANCE = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,
                                              33,   49,   65,   97,   129,  193,   257,   385,   513,  769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> BITS_DISTANCE = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's own lengths are written; hclen trims from the end of
// this order.
constexpr std::array<int, 19> ORDRE_LONGUEURS = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Tables {
    // Indexed by the length itself, 3 to 258.
    std::array<std::uint8_t, COPIE_MAX + 1> code_copie{};  // length → its code, 0-28
    // Distances 1 to 256 sit at d - 1; longer ones at 256 + (d - 1) / 128, slots 258 to 511,
    // because from 257 on every code's range starts at a multiple of 128 plus 1 and spans at least
    // 128. Distance 1000: slot 256 + 7 = 263, code 19 (769 to 1024).
    std::array<std::uint8_t, 512> code_distance{};         // see code_de_distance
    Tables()
    {
        for (int c = 0; c < 29; ++c)
            for (int l = BASE_COPIE[c]; l < BASE_COPIE[c] + (1 << BITS_COPIE[c]) && l <= COPIE_MAX; ++l)
                code_copie[l] = std::uint8_t(c);
        // 258 has code 28 with no extra bits; code 27's range 227 to 258 also reaches it.
        code_copie[COPIE_MAX] = 28;
        for (int c = 0; c < 30; ++c)
            for (int d = BASE_DISTANCE[c]; d < BASE_DISTANCE[c] + (1 << BITS_DISTANCE[c]); ++d)
                code_distance[d - 1 < 256 ? d - 1 : 256 + ((d - 1) >> 7)] = std::uint8_t(c);
    }
};
// Built once at static initialisation and only read after.
const Tables TABLES;

inline int code_de_distance(int d)
{
    return TABLES.code_distance[d - 1 < 256 ? d - 1 : 256 + ((d - 1) >> 7)];
}

// memcpy allows unaligned reads; the value is in native byte order.
inline std::uint32_t lire32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t lire64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Only the low 24 bits enter, the same three bytes chercher compares; the top BITS_HACHAGE bits of
// the product give an index from 0 to 2^18 - 1.
inline std::uint32_t hachage(std::uint32_t trois_octets)
{
    return ((trois_octets & 0xFFFFFFu) * 0x9E3779B1u) >> (32 - BITS_HACHAGE);
}

// Bits written from the least significant end, as DEFLATE reads them.
class Bits
{
public:
    explicit Bits(std::uint8_t *sortie) : sortie_(sortie) {}

    // acc_ holds n_ pending bits, always fewer than 32 between calls; the new value goes above
    // them. The longest call here is 28 bits (15-bit distance code plus 13 extra), so the sum
    // stays within 64.
    void mettre(std::uint32_t valeur, int n)
    {
        acc_ |= std::uint64_t(valeur) << n_;
        n_ += n;
        // Whole 32-bit words are flushed at once; what remains is kept for the next call.
        if (n_ >= 32) {
            const auto v = std::uint32_t(acc_);
            std::memcpy(sortie_, &v, 4);
            sortie_ += 4;
            acc_ >>= 32;
            n_ -= 32;
        }
    }

    /// Pads to the next byte boundary.
    void aligner()
    {
        // A partial last byte is written whole, its high bits zero; n_ is clamped so that byte
        // ends the loop.
        while (n_ > 0) {
            *sortie_++ = std::uint8_t(acc_);
            acc_ >>= 8;
            n_ = std::max(0, n_ - 8);
        }
        // Leaves an empty accumulator, which octets needs since it writes straight to sortie_.
        acc_ = 0;
    }

    void octets(const std::uint8_t *p, std::size_t n)
    {
        std::memcpy(sortie_, p, n);
        sortie_ += n;
    }

    std::uint8_t *fin() const { return sortie_; }

private:
    std::uint8_t *sortie_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

// Huffman codes are defined most significant bit first while mettre emits the least significant
// first: 0b110 on 3 bits becomes 0b011.
inline std::uint32_t inverser(std::uint32_t code, int n)
{
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// A Huffman code no longer than `limite` bits. When the tree is too deep, the
// frequencies are flattened and the code built again: always a complete code.
void construire_code(const std::uint32_t *frequences, int n, int limite, std::uint8_t *longueurs,
                     std::uint16_t *codes)
{
    // N_LITTERAUX entries suffice: n is at most 286 in each call.
    std::array<std::uint32_t, N_LITTERAUX> f{};
    std::copy(frequences, frequences + n, f.begin());
    // With a single used symbol the code would not be complete; the first unused symbols get a
    // count of 1 until two are used, so an empty distance table codes symbols 0 and 1.
    int utilises = int(std::count_if(f.begin(), f.begin() + n, [](std::uint32_t v) { return v > 0; }));
    // Two symbols at least, so that every code is complete.
    for (int s = 0; s < n && utilises < 2; ++s)
        if (f[s] == 0) {
            f[s] = 1;
            ++utilises;
        }
    // Nodes 0 to m-1 in poids are the sorted leaves, m to 2m-2 the inner nodes, the root last.
    std::array<int, N_LITTERAUX> feuilles{};
    std::array<std::uint64_t, 2 * N_LITTERAUX> poids{};
    std::array<int, 2 * N_LITTERAUX> parent{};
    std::array<int, 2 * N_LITTERAUX> profondeur{};
    for (;;) {
        int m = 0;
        for (int s = 0; s < n; ++s)
            if (f[s])
                feuilles[m++] = s;
        // Ties broken by symbol index, so equal frequencies always give the same tree.
        std::sort(feuilles.begin(), feuilles.begin() + m,
                  [&](int a, int b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
        for (int i = 0; i < m; ++i)
            poids[i] = f[feuilles[i]];
        // Leaves and inner nodes both come in increasing weight: two queues suffice.
        int feuille = 0, interne = m;
        // Leaves are sorted and inner nodes are made in nondecreasing weight, so the lighter of
        // the two queue fronts is the minimum; interne >= cree means no inner node is waiting. A
        // leaf wins a tie.
        auto plus_leger = [&](int cree) {
            if (feuille < m && (interne >= cree || poids[feuille] <= poids[interne]))
                return feuille++;
            return interne++;
        };
        // m - 1 merges, each making the node at index cree.
        for (int cree = m; cree < 2 * m - 1; ++cree) {
            const int a = plus_leger(cree), b = plus_leger(cree);
            poids[cree] = poids[a] + poids[b];
            parent[a] = parent[b] = cree;
        }
        profondeur[2 * m - 2] = 0;
        int plus_profond = 0;
        // A parent's index is always above its children's, so walking down from 2m-3 sets each
        // parent's depth before its children's; a leaf's depth is its code length.
        for (int k = 2 * m - 3; k >= 0; --k) {
            profondeur[k] = profondeur[parent[k]] + 1;
            plus_profond = std::max(plus_profond, profondeur[k]);
        }
        if (plus_profond <= limite) {
            std::fill(longueurs, longueurs + n, 0);
            for (int i = 0; i < m; ++i)
                longueurs[feuilles[i]] = std::uint8_t(profondeur[i]);
            break;
        }
        // Halving while keeping at least 1 narrows the ratios between weights, and so the tree's
        // depth: 1000 becomes 501. Repeated, it ends with all counts at 1, a balanced tree of
        // depth 9 for 286 symbols or 5 for 19, within both limits, so the loop ends.
        for (int s = 0; s < n; ++s)
            if (f[s])
                f[s] = (f[s] >> 1) | 1;
    }
    // Canonical codes, bit-reversed for the least-significant-first writer.
    std::array<int, 16> nombre{};
    // Canonical codes: the first code of length l is (first of l-1 + count of l-1) shifted left
    // once, and equal lengths take consecutive codes in symbol order. Lengths A=2, B=1, C=2 give
    // B=0, A=10, C=11. Unused symbols (length 0) are taken out of the counts.
    for (int s = 0; s < n; ++s)
        ++nombre[longueurs[s]];
    nombre[0] = 0;
    std::array<std::uint32_t, 16> suivant{};
    std::uint32_t code = 0;
    for (int l = 1; l < 16; ++l) {
        code = (code + std::uint32_t(nombre[l - 1])) << 1;
        suivant[l] = code;
    }
    for (int s = 0; s < n; ++s)
        if (longueurs[s])
            codes[s] = std::uint16_t(inverser(suivant[longueurs[s]]++, longueurs[s]));
}

class Encodeur
{
public:
    Encodeur(const std::uint8_t *donnees, std::size_t n, std::uint8_t *sortie)
        : donnees_(donnees), n_(n), bits_(sortie)
    {
        // Every slot starts out of the window, so the first look at any hash finds nothing.
        tete_.fill(-FENETRE);
        symboles_.reserve(SYMBOLES_PAR_BLOC);
    }

    std::uint8_t *encoder()
    {
        std::size_t p = 0;
        while (p < n_) {
            int longueur = 0, distance = 0;
            // lire32 reads four bytes, so the last three positions are always literals.
            if (n_ - p >= 4) {
                const std::uint32_t h = hachage(lire32(donnees_ + p));
                // Searched against the previous holder of the slot, then replaced: one candidate
                // per hash, no chain.
                chercher(p, tete_[h], longueur, distance);
                tete_[h] = std::int32_t(p);
            }
            if (longueur >= COPIE_MIN) {
                copie(longueur, distance);
                // Only matches of at most 4 bytes hash the positions they cover: a 4-byte match at
                // p inserts p+1 to p+3; longer ones skip them to save time.
                if (longueur <= INSERTION_MAX)
                    for (std::size_t q = p + 1; q < p + std::size_t(longueur) && n_ - q >= 4; ++q)
                        inserer(q);
                p += std::size_t(longueur);
            } else {
                litteral(donnees_[p]);
                ++p;
            }
            // A block ends at p, the input position just after its last symbol.
            if (symboles_.size() >= SYMBOLES_PAR_BLOC)
                bloc(p, false);
        }
        // A final block is written even with no symbols left, so an empty input still gives a
        // complete stream.
        bloc(n_, true);
        // The Adler-32 that follows must start on a byte boundary.
        bits_.aligner();
        return bits_.fin();
    }

private:
    void inserer(std::size_t p) { tete_[hachage(lire32(donnees_ + p))] = std::int32_t(p); }

    void chercher(std::size_t p, std::int64_t candidat, int &longueur, int &distance) const
    {
        // Also rejects the empty slots' -FENETRE.
        if (std::int64_t(p) - candidat >= FENETRE)
            return;
        const std::uint8_t *ici = donnees_ + p, *la = donnees_ + candidat;
        // Different bytes can share a hash; the first three must really match.
        if (((lire32(la) ^ lire32(ici)) & 0xFFFFFFu) != 0)
            return;
        // Counting starts at 3 since those bytes are equal; the match stops at 258 bytes or the
        // end of the input.
        longueur = egaux(la, ici, int(std::min<std::size_t>(COPIE_MAX, n_ - p)));
        distance = int(std::int64_t(p) - candidat);
    }

    static int egaux(const std::uint8_t *a, const std::uint8_t *b, int maximum)
    {
        int l = 3;
        while (l + 8 <= maximum) {
            const std::uint64_t x = lire64(a + l) ^ lire64(b + l);
            // With bytes loaded in little-endian order, the lowest set bit of the XOR lies in the
            // first differing byte, and countr_zero >> 3 is its index.
            if (x)
                return l + (std::countr_zero(x) >> 3);
            l += 8;
        }
        // Fewer than 8 bytes left before the limit: compared one by one.
        while (l < maximum && a[l] == b[l])
            ++l;
        return l;
    }

    void litteral(std::uint8_t octet)
    {
        symboles_.push_back(octet);
        ++freq_litteraux_[octet];
    }

    void copie(int longueur, int distance)
    {
        // Distances are at least 1, so 0 above bit 16 marks a literal; length minus 3 fits the low
        // 8 bits (0 to 255).
        symboles_.push_back(std::uint32_t(distance) << 16 | std::uint32_t(longueur - COPIE_MIN));
        ++freq_litteraux_[257 + TABLES.code_copie[longueur]];
        ++freq_distances_[code_de_distance(distance)];
    }

    // The block of the symbols gathered since `debut_`, ending at input position `fin`.
    void bloc(std::size_t fin, bool dernier)
    {
        // End of block is counted once so it always gets a code.
        ++freq_litteraux_[FIN_DE_BLOC];
        std::array<std::uint8_t, N_LITTERAUX> l_lit{};
        std::array<std::uint16_t, N_LITTERAUX> c_lit{};
        std::array<std::uint8_t, N_DISTANCES> l_dist{};
        std::array<std::uint16_t, N_DISTANCES> c_dist{};
        // DEFLATE allows codes of at most 15 bits.
        construire_code(freq_litteraux_.data(), N_LITTERAUX, 15, l_lit.data(), c_lit.data());
        construire_code(freq_distances_.data(), N_DISTANCES, 15, l_dist.data(), c_dist.data());

        // Trailing unused codes are not sent, but HLIT and HDIST encode their counts minus 257 and
        // minus 1, hence these floors.
        int hlit = N_LITTERAUX;
        while (hlit > 257 && l_lit[hlit - 1] == 0)
            --hlit;
        int hdist = N_DISTANCES;
        while (hdist > 1 && l_dist[hdist - 1] == 0)
            --hdist;
        // Both tables' lengths form one sequence, so one run may cross from one into the other.
        std::array<std::uint8_t, N_LITTERAUX + N_DISTANCES> toutes{};
        std::copy(l_lit.begin(), l_lit.begin() + hlit, toutes.begin());
        std::copy(l_dist.begin(), l_dist.begin() + hdist, toutes.begin() + hlit);
        const int total = hlit + hdist;

        // The lengths run-length coded with 16, 17 and 18.
        struct Rle {
            std::uint8_t symbole, extra;
        };
        std::array<Rle, N_LITTERAUX + N_DISTANCES> rle{};
        int n_rle = 0;
        std::array<std::uint32_t, N_LONGUEURS> freq_l{};
        auto mettre_rle = [&](int s, int extra) {
            rle[n_rle++] = {std::uint8_t(s), std::uint8_t(extra)};
            ++freq_l[s];
        };
        // Zero runs of 11 to 138 become symbol 18, of 3 to 10 symbol 17; a nonzero length is sent
        // once and then repeated 3 to 6 times by 16. 145 zeros: 18 with extra 127, then 17 with
        // extra 4. Eight 5s: 5, then 16 with extra 3, then one 5.
        for (int i = 0; i < total;) {
            const int v = toutes[i];
            int suite = 1;
            while (i + suite < total && toutes[i + suite] == v)
                ++suite;
            i += suite;
            if (v == 0) {
                while (suite >= 11) {
                    const int r = std::min(suite, 138);
                    mettre_rle(18, r - 11);
                    suite -= r;
                }
                if (suite >= 3) {
                    mettre_rle(17, suite - 3);
                    suite = 0;
                }
            } else {
                mettre_rle(v, 0);
                --suite;
                while (suite >= 3) {
                    const int r = std::min(suite, 6);
                    mettre_rle(16, r - 3);
                    suite -= r;
                }
            }
            // What no repeat symbol took, one or two lengths, goes out as plain lengths.
            while (suite-- > 0)
                mettre_rle(v, 0);
        }
        std::array<std::uint8_t, N_LONGUEURS> l_l{};
        std::array<std::uint16_t, N_LONGUEURS> c_l{};
        // These code lengths are written on 3 bits, so at most 7.
        construire_code(freq_l.data(), N_LONGUEURS, 7, l_l.data(), c_l.data());
        // The format sends at least 4 code-length lengths.
        int hclen = N_LONGUEURS;
        while (hclen > 4 && l_l[ORDRE_LONGUEURS[hclen - 1]] == 0)
            --hclen;

        // What the block costs coded, against the same bytes stored.
        std::uint64_t cout_code = 3 + 5 + 5 + 4 + 3 * std::uint64_t(hclen);
        // Header cost is 3 + 5 + 5 + 4 bits plus 3 per code-length length, then each run symbol
        // with its extra bits, then every literal, length and distance with theirs.
        for (int i = 0; i < n_rle; ++i)
            cout_code += l_l[rle[i].symbole]
                + (rle[i].symbole == 16 ? 2 : rle[i].symbole == 17 ? 3 : rle[i].symbole == 18 ? 7 : 0);
        for (int s = 0; s < N_LITTERAUX; ++s)
            cout_code += std::uint64_t(freq_litteraux_[s]) * (l_lit[s] + (s > 256 ? BITS_COPIE[s - 257] : 0));
        for (int d = 0; d < N_DISTANCES; ++d)
            cout_code += std::uint64_t(freq_distances_[d]) * (l_dist[d] + BITS_DISTANCE[d]);
        const std::size_t octets = fin - debut_;
        // Each stored block costs its bytes plus about 6 bytes of header and padding. 100000 bytes
        // need 2 blocks: 8 × 100012 = 800096 bits.
        const std::uint64_t cout_stocke = 8 * (std::uint64_t(octets) + 6 * (octets / STOCKE_MAX + 1));

        // A tie goes to the coded block.
        if (cout_code <= cout_stocke) {
            // BFINAL, then BTYPE 2: dynamic Huffman codes.
            bits_.mettre(dernier ? 1 : 0, 1);
            bits_.mettre(2, 2);
            bits_.mettre(std::uint32_t(hlit - 257), 5);
            bits_.mettre(std::uint32_t(hdist - 1), 5);
            bits_.mettre(std::uint32_t(hclen - 4), 4);
            for (int i = 0; i < hclen; ++i)
                bits_.mettre(l_l[ORDRE_LONGUEURS[i]], 3);
            for (int i = 0; i < n_rle; ++i) {
                const int s = rle[i].symbole;
                bits_.mettre(c_l[s], l_l[s]);
                if (s >= 16)
                    bits_.mettre(rle[i].extra, s == 16 ? 2 : s == 17 ? 3 : 7);
            }
            for (const std::uint32_t sym : symboles_) {
                const int distance = int(sym >> 16);
                if (distance == 0) {
                    bits_.mettre(c_lit[sym], l_lit[sym]);
                    continue;
                }
                const int longueur = int(sym & 0xFF) + COPIE_MIN;
                const int cl = TABLES.code_copie[longueur];
                // Code and extra bits go out in one call, the extra bits placed above the code's
                // length.
                bits_.mettre(c_lit[257 + cl] | std::uint32_t(longueur - BASE_COPIE[cl]) << l_lit[257 + cl],
                             l_lit[257 + cl] + BITS_COPIE[cl]);
                const int cd = code_de_distance(distance);
                bits_.mettre(c_dist[cd] | std::uint32_t(distance - BASE_DISTANCE[cd]) << l_dist[cd],
                             l_dist[cd] + BITS_DISTANCE[cd]);
            }
            bits_.mettre(c_lit[FIN_DE_BLOC], l_lit[FIN_DE_BLOC]);
        } else {
            stocker(debut_, octets, dernier);
        }
        // Counts start afresh so each block's codes follow only its own symbols.
        symboles_.clear();
        freq_litteraux_.fill(0);
        freq_distances_.fill(0);
        // The next block's bytes start here, as stocker needs them.
        debut_ = fin;
    }

    void stocker(std::size_t debut, std::size_t octets, bool dernier)
    {
        // A do loop, so an empty final range still writes one block carrying BFINAL.
        do {
            const std::size_t n = std::min<std::size_t>(octets, STOCKE_MAX);
            octets -= n;
            // Only the last piece of a final range is marked final.
            bits_.mettre(dernier && octets == 0 ? 1 : 0, 1);
            bits_.mettre(0, 2);
            // A stored block's LEN starts on a byte boundary.
            bits_.aligner();
            // LEN then NLEN, its ones' complement, both low byte first.
            const std::uint8_t entete[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n),
                                            std::uint8_t(~n >> 8)};
            bits_.octets(entete, 4);
            bits_.octets(donnees_ + debut, n);
            debut += n;
        } while (octets > 0);
    }

    const std::uint8_t *donnees_;
    const std::size_t n_;
    Bits bits_;
    std::size_t debut_ = 0;
    // Latest input position for each hash value, -FENETRE when none.
    std::array<std::int32_t, 1 << BITS_HACHAGE> tete_{};
    std::vector<std::uint32_t> symboles_;  // literal, or distance << 16 | length − 3
    // Both counts are emptied at the end of each block.
    std::array<std::uint32_t, N_LITTERAUX> freq_litteraux_{};
    std::array<std::uint32_t, N_DISTANCES> freq_distances_{};
};

} // namespace

// For 1000000 bytes: 1000000 + 6 × 17 + 6 × 32 + 64 = 1000358.
std::size_t borne(std::size_t n)
{
    // Never more than the bytes stored, plus the headers of the stored blocks.
    return n + 6 * (n / STOCKE_MAX + 2) + 6 * (n / SYMBOLES_PAR_BLOC + 2) + 64;
}

std::size_t zlib(const std::uint8_t *donnees, std::size_t n, std::uint8_t *sortie)
{
    // The two-byte zlib header.
    sortie[0] = 0x78;
    sortie[1] = 0x01;
    // The Encodeur holds the 1 MiB hash table, too much for the stack.
    auto encodeur = std::make_unique<Encodeur>(donnees, n, sortie + 2);
    std::uint8_t *fin = encodeur->encoder();
    // Adler-32 of the uncompressed bytes, starting from 1, written most significant byte first.
    const std::uint32_t adler = libdeflate_adler32(1, donnees, n);
    for (int i = 3; i >= 0; --i)
        *fin++ = std::uint8_t(adler >> (8 * i));
    return std::size_t(fin - sortie);
}

} // namespace deflate_rapide
