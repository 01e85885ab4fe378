#include "platform/x11/X11Text.h"

#include <cstdint>

namespace quorvane {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid sequence starting at `bytes[i]`, 0 when it is not valid.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

// Whether the bytes from `i` to the end are the beginning of a sequence that the end cut short.
bool isCutSequence(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || i + length <= bytes.size()) return false;
    for (std::size_t k = i + 1; k < bytes.size(); ++k) {
        if ((static_cast<std::uint8_t>(bytes[k]) & 0xC0) != 0x80) return false;
    }
    return true;
}

void appendLatin1(std::string& result, std::uint8_t value) {
    if (value < 0x80) {
        result += static_cast<char>(value);
    } else {
        result += static_cast<char>(0xC0 | (value >> 6));
        result += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace

std::string validUtf8(std::string_view bytes, bool cut) {
    std::string result;
    result.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0 && cut && isCutSequence(bytes, i)) break;
        if (length == 0) {
            result += replacement;
            ++i;
        } else {
            result.append(bytes.substr(i, length));
            i += length;
        }
    }
    return result;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (const char c : bytes) appendLatin1(result, static_cast<std::uint8_t>(c));
    return result;
}

}  // namespace quorvane
