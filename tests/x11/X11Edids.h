#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace quorvane::x11test {

// A 128-byte base block: vendor 0x10AC, product 0x1234, serial 0x78563412 plus `serialOffset`, the sRGB
// primaries and white point (displays state their colours there, and the toolkit warns of one that gives
// none), the name "Quorvane Test" and the serial text.
inline std::vector<std::uint8_t> sampleEdid(const std::string& serialText = "SN-4711",
                                            std::uint8_t serialOffset = 0) {
    std::vector<std::uint8_t> bytes(128, 0);
    const std::uint8_t head[] = {0x00,
                                 0xFF,
                                 0xFF,
                                 0xFF,
                                 0xFF,
                                 0xFF,
                                 0xFF,
                                 0x00,
                                 0x10,
                                 0xAC,
                                 0x34,
                                 0x12,
                                 static_cast<std::uint8_t>(0x12 + serialOffset),
                                 0x34,
                                 0x56,
                                 0x78};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    // Red 0.640/0.330, green 0.300/0.600, blue 0.150/0.060, white 0.3127/0.3290, in 1024ths: the low two
    // bits of each packed in bytes 25 and 26, the high eight in bytes 27 to 34.
    const std::uint8_t chromaticity[] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    std::copy(std::begin(chromaticity), std::end(chromaticity), bytes.begin() + 25);
    const auto descriptor = [&](std::size_t offset, std::uint8_t tag, const std::string& text) {
        bytes[offset + 3] = tag;
        std::string padded = text + "\n";
        padded.resize(13, ' ');
        std::copy(padded.begin(), padded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + 5));
    };
    descriptor(54, 0xFC, "Quorvane Test");
    descriptor(72, 0xFF, serialText);
    return bytes;
}

// Lower-case hexadecimal text, two digits a byte: the form the test client's "edid" command takes.
inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    char pair[3];
    for (const auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace quorvane::x11test
