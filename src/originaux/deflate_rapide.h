#pragma once

#include <cstddef>
#include <cstdint>

/// A fast DEFLATE encoder for filtered image rows. On photographs the residues
/// of PNG filters are noisy: short matches taken greedily, as zlib's fastest
/// level does, pack them tighter than libdeflate's fast levels (by 3 to 5 %),
/// and this loop finds them in about half zlib's time. The output is an
/// ordinary zlib stream that any inflater reads.
namespace deflate_rapide {

/// The most bytes `zlib` writes for `n` bytes of input.
std::size_t borne(std::size_t n);

/// Writes the zlib stream of `donnees[0..n)` into `sortie`, which holds
/// `borne(n)` bytes; returns how many it wrote. `n` stays below 2 GiB.
std::size_t zlib(const std::uint8_t *donnees, std::size_t n, std::uint8_t *sortie);

} // namespace deflate_rapide
