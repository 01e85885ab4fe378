/*
 * Stores a topology key as JSON and hashes it for unordered containers. The hash takes in the same
 * two fields that equality compares, identities and mode, because keys that compare equal must
 * hash alike.
 */
#include "model/DisplayTopologyKey.h"

#include <string_view>

#include "model/Hashing.h"
#include "model/JsonCoding.h"

namespace quorvane {

Json toJson(const DisplayTopologyKey& key) {
    Json json = Json::object();
    json["identities"] = toJson(key.identities);
    json["mode"] = toJson(key.mode);
    return json;
}

void decode(const JsonReader& reader, DisplayTopologyKey& key) {
    key.identities = reader.get<std::vector<DisplayIdentityID>>("identities");
    key.mode = reader.get<DisplayTopologyKey::Mode>("mode");
}

}  // namespace quorvane

std::size_t std::hash<quorvane::DisplayTopologyKey>::operator()(
    const quorvane::DisplayTopologyKey& key) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombine(seed, key.identities.size());
    // Walks the list in stored order without sorting, since equality is order-sensitive as well.
    for (const quorvane::DisplayIdentityID& id : key.identities) quorvane::hashCombine(seed, id);
    quorvane::hashCombine(seed, quorvane::rawValue(key.mode));
    return seed;
}
