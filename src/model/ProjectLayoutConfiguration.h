#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "model/ProjectID.h"
#include "model/RawValueEnum.h"
#include "model/WindowRecordID.h"
#include "model/WorkspaceValidationError.h"

namespace quorvane {

class JsonReader;

enum class LayoutPreset { freeform, split, masterAndStack, grid, focus };

constexpr RawValueTable<LayoutPreset, 5> rawValueTable(std::type_identity<LayoutPreset>) {
    return {"LayoutPreset",
            {{{LayoutPreset::freeform, "freeform"},
              {LayoutPreset::split, "split"},
              {LayoutPreset::masterAndStack, "masterAndStack"},
              {LayoutPreset::grid, "grid"},
              {LayoutPreset::focus, "focus"}}}};
}

// The distance a layout keeps from the display's edges, in points.
struct LayoutMargins {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;

    friend bool operator==(const LayoutMargins&, const LayoutMargins&) = default;
};

// The layout settings of one project.
struct ProjectLayoutConfiguration {
    ProjectID projectID;
    LayoutPreset preset = LayoutPreset::masterAndStack;
    // The application whose window the layout prefers for the primary place.
    std::optional<std::string> primaryApplicationBundleIdentifier;
    // The split ratio, a fraction.
    double ratio = 0;
    double innerGap = 0;
    LayoutMargins outerMargins;
    // Applications whose windows float instead of being tiled.
    std::vector<std::string> floatingApplicationBundleIdentifiers;
    bool tileNewWindows = false;
    // The project's records in layout order.
    std::vector<WindowRecordID> memberOrder;
    // Whether memberOrder was chosen by hand; absent when never set.
    std::optional<bool> usesManualWindowOrder;

    // masterAndStack, ratio 0.6, inner gap and margins 10, new windows tiled, nothing else.
    static ProjectLayoutConfiguration defaultConfiguration(ProjectID project);

    // In order: ratio finite in 0.2…0.8 and gap and margins finite in 0…200 (else
    // invalidLayoutConfiguration); a present primary application and every floating application
    // stable (else invalidRuleBundleIdentifier); floating applications pairwise different (else
    // invalidLayoutConfiguration).
    std::optional<WorkspaceValidationError> validate() const;

    friend bool operator==(const ProjectLayoutConfiguration&, const ProjectLayoutConfiguration&) = default;
};

nlohmann::json toJson(const LayoutMargins& margins);
void decode(const JsonReader& reader, LayoutMargins& margins);
nlohmann::json toJson(const ProjectLayoutConfiguration& configuration);
void decode(const JsonReader& reader, ProjectLayoutConfiguration& configuration);

}  // namespace quorvane
