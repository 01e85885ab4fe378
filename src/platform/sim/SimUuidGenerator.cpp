/*
 * Builds repeatable UUIDs, either from an atomic counter or from a hash of namespace and name, and
 * then stamps the version and variant bits over the result.
 */
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {
// Overwrites the high half of byte 6 and the top two bits of byte 8: with version 5, 0xAB becomes
// 0x5B, and 0xFF becomes 0xBF. It must run last, or the filling loops could overwrite these bits.
void setVersion(Uuid& uuid, std::uint8_t version) {
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | (version << 4));
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

// Taking the running hash as a parameter lets calls chain: hashing `space` and then `name` equals
// one pass over both joined.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Counter value n in the last 48 bits, with version 4 bits.
Uuid sequenceValue(std::uint64_t n) {
    // Writes the lowest byte last in the UUID: 258 puts 2 in byte 15 and 1 in byte 14. Bits above
    // the 48th are dropped.
    Uuid uuid;
    for (int i = 15; i >= 10; --i, n >>= 8)
        uuid.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
    setVersion(uuid, 4);
    return uuid;
}
}  // namespace

Uuid SimUuidGenerator::makeRandom() {
    // `fetch_add` returns the value before the increment, so the first UUID carries `first` itself
    // and concurrent callers get different numbers.
    return sequenceValue(next_.fetch_add(1));
}

Uuid SimUuidGenerator::makeNameBased(const Uuid& nameSpace, std::string_view name) {
    const std::string_view space(reinterpret_cast<const char*>(nameSpace.bytes.data()),
                                 nameSpace.bytes.size());
    // Two differently seeded 64-bit FNV-1a passes fill the 128 bits.
    const std::uint64_t halves[2] = {fnv1a(fnv1a(14695981039346656037ULL, space), name),
                                     fnv1a(fnv1a(0x6C62272E07BB0142ULL, name), space)};
    Uuid uuid;
    // Takes each half from its low byte up; byte 9, for example, is `halves[1] >> 8`.
    for (std::size_t i = 0; i < 16; ++i)
        uuid.bytes[i] = static_cast<std::uint8_t>(halves[i / 8] >> (8 * (i % 8)));
    setVersion(uuid, 5);
    return uuid;
}

}  // namespace quorvane
