#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <type_traits>
#include <utility>

#include "model/ProjectID.h"
#include "model/RawValueEnum.h"
#include "platform/Uuid.h"

// The three small values every window record carries. Build them with the named constructors, so
// that equality (case and payload) holds.
namespace quorvane {

class JsonReader;

// Where a window record belongs: a project, or no project at all.
struct WindowMembership {
    enum class Kind { project, unassigned };

    Kind kind = Kind::unassigned;
    ProjectID projectID{};  // project only

    static WindowMembership project(ProjectID id) { return {Kind::project, std::move(id)}; }
    static WindowMembership unassigned() { return {}; }

    friend bool operator==(const WindowMembership&, const WindowMembership&) = default;
};

// Why a record belongs where it is.
struct AssignmentOrigin {
    enum class Kind { applicationRule, manual, currentProject };

    Kind kind = Kind::manual;
    // applicationRule only: the rule that assigned the record, absent when that rule is no longer known.
    std::optional<Uuid> ruleID{};

    static AssignmentOrigin applicationRule(std::optional<Uuid> rule) {
        return {Kind::applicationRule, rule};
    }
    static AssignmentOrigin manual() { return {}; }
    static AssignmentOrigin currentProject() { return {Kind::currentProject, std::nullopt}; }

    friend bool operator==(const AssignmentOrigin&, const AssignmentOrigin&) = default;
};

// A window's own layout choice.
enum class WindowLayoutOverride { automatic, floating, tiled };

constexpr RawValueTable<WindowLayoutOverride, 3> rawValueTable(std::type_identity<WindowLayoutOverride>) {
    return {"WindowLayoutOverride",
            {{{WindowLayoutOverride::automatic, "automatic"},
              {WindowLayoutOverride::floating, "floating"},
              {WindowLayoutOverride::tiled, "tiled"}}}};
}

// Stored as an object keyed by the case name: {"project": {"_0": "school"}}, {"unassigned": {}}.
nlohmann::json toJson(const WindowMembership& membership);
void decode(const JsonReader& reader, WindowMembership& membership);
// {"applicationRule": {"ruleID": "…"}} (no "ruleID" without a rule), {"manual": {}}, {"currentProject": {}}.
nlohmann::json toJson(const AssignmentOrigin& origin);
void decode(const JsonReader& reader, AssignmentOrigin& origin);

}  // namespace quorvane
