#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace quorvane {

// Enumerations that are stored and shown as fixed strings. Each one declares, next to itself,
//   constexpr RawValueTable<E, N> rawValueTable(std::type_identity<E>)
// listing every case with its string in declaration order; the functions below work from that table.
template <class E, std::size_t N>
struct RawValueTable {
    std::string_view typeName;
    std::array<std::pair<E, std::string_view>, N> cases;
};

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    rawValueTable(std::type_identity<E>{});
};

template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [candidate, name] : rawValueTable(std::type_identity<E>{}).cases)
        if (candidate == value) return name;
    return {};
}

// The case whose string is exactly `text` (case-sensitive, no trimming).
template <RawValueEnum E>
constexpr std::optional<E> enumFromRawValue(std::string_view text) {
    for (const auto& [candidate, name] : rawValueTable(std::type_identity<E>{}).cases)
        if (name == text) return candidate;
    return std::nullopt;
}

// Every case in declaration order.
template <RawValueEnum E>
constexpr auto allCases() {
    constexpr auto table = rawValueTable(std::type_identity<E>{});
    std::array<E, table.cases.size()> result{};
    for (std::size_t i = 0; i < table.cases.size(); ++i) result[i] = table.cases[i].first;
    return result;
}

}  // namespace quorvane
