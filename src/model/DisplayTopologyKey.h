#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <type_traits>
#include <vector>

#include "model/DisplayIdentity.h"
#include "model/RawValueEnum.h"

namespace quorvane {

class JsonReader;

// The identity of one exact set of displays. Not a set: two keys are equal only when they list the
// same identities in the same order (the canonical order is ascending upper-case UUID text).
struct DisplayTopologyKey {
    enum class Mode { extended, mirrored };

    std::vector<DisplayIdentityID> identities;
    Mode mode = Mode::extended;

    friend bool operator==(const DisplayTopologyKey&, const DisplayTopologyKey&) = default;
};

constexpr RawValueTable<DisplayTopologyKey::Mode, 2> rawValueTable(
    std::type_identity<DisplayTopologyKey::Mode>) {
    return {"DisplayTopologyKey.Mode",
            {{{DisplayTopologyKey::Mode::extended, "extended"},
              {DisplayTopologyKey::Mode::mirrored, "mirrored"}}}};
}

// Decoding keeps the stored order of "identities" and checks nothing beyond the types.
nlohmann::json toJson(const DisplayTopologyKey& key);
void decode(const JsonReader& reader, DisplayTopologyKey& key);

}  // namespace quorvane

template <>
struct std::hash<quorvane::DisplayTopologyKey> {
    std::size_t operator()(const quorvane::DisplayTopologyKey& key) const noexcept;
};
