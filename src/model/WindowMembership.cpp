/*
 * Converts window memberships and assignment origins to JSON and back, each as an object whose
 * single key names the case and holds its payload. Writing goes through caseObject and reading
 * through readCase, which turns the key into an index for the decoders. The case names appear both
 * in the writers and in the tables used for reading, so the two must change together.
 */
#include "model/WindowMembership.h"

#include <array>
#include <optional>
#include <utility>

#include "model/JsonCoding.h"

namespace quorvane {
namespace {

// Cases without a payload still get an empty object, because readCase requires an object under the
// key.
Json caseObject(const char* caseName, Json payload = Json::object()) {
    Json json = Json::object();
    json[caseName] = std::move(payload);
    return json;
}

// Reads an enumeration stored as an object with one case-name key. Keys that are no case name are
// ignored; anything but exactly one case key fails. Returns the case's index and its payload object.
template <std::size_t N>
std::pair<std::size_t, JsonReader> readCase(const JsonReader& reader,
                                            const std::array<const char*, N>& caseNames) {
    reader.requireObject();
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (reader.json().contains(caseNames[i])) {
            found = i;
            ++count;
        }
    }
    // A count of 1 also guarantees that found is set before it is dereferenced below. An empty
    // object gives 0, and one with both "manual" and "currentProject" gives 2.
    if (count != 1)
        reader.fail(JsonCodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    JsonReader payload = reader.member(caseNames[*found]);
    payload.requireObject();
    return {*found, payload};
}

// Positions matter as well as names: the decoders test the index, so "project" must stay at 0.
constexpr std::array<const char*, 2> kMembershipCases{"project", "unassigned"};
constexpr std::array<const char*, 3> kOriginCases{"applicationRule", "manual", "currentProject"};

}  // namespace

Json toJson(const WindowMembership& membership) {
    switch (membership.kind) {
        case WindowMembership::Kind::project: {
            Json payload = Json::object();
            payload["_0"] = toJson(membership.projectID);
            return caseObject("project", std::move(payload));
        }
        case WindowMembership::Kind::unassigned:
            break;
    }
    return caseObject("unassigned");
}

void decode(const JsonReader& reader, WindowMembership& membership) {
    const auto [index, payload] = readCase(reader, kMembershipCases);
    membership =
        index == 0 ? WindowMembership::project(payload.get<ProjectID>("_0")) : WindowMembership::unassigned();
}

Json toJson(const AssignmentOrigin& origin) {
    switch (origin.kind) {
        case AssignmentOrigin::Kind::applicationRule: {
            Json payload = Json::object();
            setOptional(payload, "ruleID", origin.ruleID);
            return caseObject("applicationRule", std::move(payload));
        }
        case AssignmentOrigin::Kind::manual:
            break;
        case AssignmentOrigin::Kind::currentProject:
            return caseObject("currentProject");
    }
    // Manual leaves the switch by break and is written here.
    return caseObject("manual");
}

void decode(const JsonReader& reader, AssignmentOrigin& origin) {
    const auto [index, payload] = readCase(reader, kOriginCases);
    switch (index) {
        case 0:
            origin = AssignmentOrigin::applicationRule(payload.getOptional<Uuid>("ruleID"));
            return;
        case 1:
            origin = AssignmentOrigin::manual();
            return;
        // The index is below the table size of 3, so this is 2, "currentProject".
        default:
            origin = AssignmentOrigin::currentProject();
            return;
    }
}

}  // namespace quorvane
