#pragma once

#include <cstddef>
#include <optional>
#include <span>

/// Walks the bytes of a GIMP XCF file without Qt, never reading outside them.
namespace xcf_octets {

/// Where a preview lies inside the bytes.
struct Plage {
    std::size_t debut = 0;
    std::size_t longueur = 0;
    bool operator==(const Plage &) const = default;
};

/// The first parasite of the image's property list whose name holds
/// "thumbnail" or "preview" (any case) and whose data is a JPEG or a PNG.
std::optional<Plage> parasite_apercu(std::span<const unsigned char> octets);

/// The first embedded JPEG (FF D8 FF … FF D9) longer than 500 bytes.
std::optional<Plage> premier_jpeg(std::span<const unsigned char> octets);

/// The format version: the number after "v" in the tag at offset 9, 0 for
/// "file" or a tag that is not a number.
int version(std::span<const unsigned char> octets);

} // namespace xcf_octets
