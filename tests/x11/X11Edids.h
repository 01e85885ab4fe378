#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace quorvane::x11test {

// A 128-byte base block: vendor 0x10AC, product 0x1234, serial 0x78563412 plus `serialOffset`, the name
// "Quorvane Test" and the serial text.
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
