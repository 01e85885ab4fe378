#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A 128-bit UUID. Its canonical text is upper-case hexadecimal with hyphens; parsing accepts any case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case canonical form, e.g. "886313E1-3B8A-5372-9B90-0C9AEE199E5D".
    std::string uuidString() const;

    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace quorvane

template <>
struct std::hash<quorvane::Uuid> {
    std::size_t operator()(const quorvane::Uuid& uuid) const noexcept;
};
