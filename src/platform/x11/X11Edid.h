#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvane {

// What a display's EDID block says about the display itself.
struct X11EdidIdentity {
    std::uint32_t vendor = 0;  // the manufacturer code, bytes 8–9 as stored (big-endian)
    std::uint32_t model = 0;   // the product code, bytes 10–11 (little-endian)
    std::uint32_t serial = 0;  // the serial number, bytes 12–15 (little-endian)
    std::string serialText;    // the serial-number text descriptor, if any
    std::string productName;   // the display-name descriptor, if any

    friend bool operator==(const X11EdidIdentity&, const X11EdidIdentity&) = default;
};

// None unless the bytes hold a whole base block (128 bytes or more) with the fixed EDID header.
std::optional<X11EdidIdentity> parseEdid(std::span<const std::uint8_t> bytes);

}  // namespace quorvane
