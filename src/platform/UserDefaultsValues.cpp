/*
 * Keeps stored values and registered defaults in two maps, and a lookup tries the stored map
 * first. Values entering either map are normalised on the way in, so reading just copies them out.
 * Changes here touch memory only.
 */
#include "platform/UserDefaultsValues.h"

#include <cstdint>
#include <limits>

namespace quorvane {
namespace {

using nlohmann::json;

void normalize(json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // A 5 held as unsigned becomes a signed 5, but 9223372036854775808 is one above the signed
        // maximum and stays unsigned, because the cast would change its value.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            value = static_cast<std::int64_t>(number);
    } else if (value.is_structured()) {
        for (auto& element : value) normalize(element);
    }
}

}  // namespace

void UserDefaultsValues::registerDefaults(const UserDefaultsStoring::Values& defaults) {
    for (const auto& [key, value] : defaults) {
        json normalized = value;
        normalize(normalized);
        registered_.insert_or_assign(key, std::move(normalized));
    }
}

std::optional<nlohmann::json> UserDefaultsValues::object(std::string_view key) const {
    // A stored null still counts as found, so it hides a registered default; only removing the key
    // brings the default back.
    if (const auto found = stored_.find(key); found != stored_.end()) return found->second;
    if (const auto found = registered_.find(key); found != registered_.end()) return found->second;
    return std::nullopt;
}

void UserDefaultsValues::set(std::string_view key, nlohmann::json value) {
    normalize(value);
    stored_.insert_or_assign(std::string(key), std::move(value));
}

void UserDefaultsValues::remove(std::string_view key) {
    if (const auto found = stored_.find(key); found != stored_.end()) stored_.erase(found);
}

void UserDefaultsValues::replaceStored(UserDefaultsStoring::Values values) {
    for (auto& [key, value] : values) normalize(value);
    stored_ = std::move(values);
}

}  // namespace quorvane
