#include "platform/x11/X11Edid.h"

#include <algorithm>
#include <array>

namespace quorvane {
namespace {

constexpr std::size_t baseBlockSize = 128;
constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t firstDescriptor = 54;
constexpr std::size_t descriptorSize = 18;
constexpr std::uint8_t serialTextTag = 0xFF;
constexpr std::uint8_t productNameTag = 0xFC;

// A descriptor's 13 characters of text, up to the line feed that ends them, without trailing blanks;
// anything outside printable ASCII is dropped.
std::string descriptorText(std::span<const std::uint8_t> text) {
    std::string result;
    for (const std::uint8_t c : text) {
        if (c == '\n') break;
        if (c >= 0x20 && c < 0x7F) result.push_back(static_cast<char>(c));
    }
    while (!result.empty() && result.back() == ' ') result.pop_back();
    return result;
}

}  // namespace

std::optional<X11EdidIdentity> parseEdid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < baseBlockSize || !std::equal(header.begin(), header.end(), bytes.begin())) {
        return std::nullopt;
    }
    X11EdidIdentity identity;
    identity.vendor = static_cast<std::uint32_t>(bytes[8]) << 8 | bytes[9];
    identity.model = static_cast<std::uint32_t>(bytes[10]) | static_cast<std::uint32_t>(bytes[11]) << 8;
    identity.serial = static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8 |
                      static_cast<std::uint32_t>(bytes[14]) << 16 |
                      static_cast<std::uint32_t>(bytes[15]) << 24;
    for (std::size_t offset = firstDescriptor; offset + descriptorSize <= baseBlockSize;
         offset += descriptorSize) {
        const auto descriptor = bytes.subspan(offset, descriptorSize);
        // Display descriptors start with a zero pixel clock; the tag is the fourth byte.
        if (descriptor[0] != 0 || descriptor[1] != 0) continue;
        const auto text = descriptorText(descriptor.subspan(5));
        if (descriptor[3] == serialTextTag) identity.serialText = text;
        if (descriptor[3] == productNameTag) identity.productName = text;
    }
    return identity;
}

}  // namespace quorvane
