#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quorvane {

class JsonReader;

// The identity of a project. Kept exactly as given: no trimming, no check.
struct ProjectID {
    std::string rawValue;

    friend bool operator==(const ProjectID&, const ProjectID&) = default;
    friend auto operator<=>(const ProjectID&, const ProjectID&) = default;
};

// Stored as a bare JSON string.
nlohmann::json toJson(const ProjectID& id);
void decode(const JsonReader& reader, ProjectID& id);

}  // namespace quorvane

template <>
struct std::hash<quorvane::ProjectID> {
    std::size_t operator()(const quorvane::ProjectID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
