/*
 * Converts UUIDs between 16 bytes and their 36-character text, and hashes them for unordered
 * containers. Parsing and printing share one layout, with hyphens at text positions 8, 13, 18 and
 * 23, so printed text parses back to an equal value.
 */
#include "platform/Uuid.h"

namespace quorvane {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Reading i + 1 stays in range: the groups have 8, 4, 4, 4 and 12 digits, all even, so a
        // pair never straddles a hyphen and the last one is at 34 and 35.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 4 follows eight digits, so its hyphen lands at position 8; bytes 6, 8 and 10 give
        // 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace quorvane

std::size_t std::hash<quorvane::Uuid>::operator()(const quorvane::Uuid& uuid) const noexcept {
    // FNV-1a over the 16 bytes: UUIDs are already well mixed, this only folds them to a word.
    std::size_t hash = 1469598103934665603ULL;
    for (auto b : uuid.bytes) {
        hash ^= b;
        hash *= 1099511628211ULL;
    }
    return hash;
}
