#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "async/WallTime.h"
#include "model/ProjectID.h"
#include "model/RawValueEnum.h"

namespace quorvane {

class JsonReader;

// The steps of the first-run setup, in declaration order.
enum class OnboardingStep {
    welcome,
    privacy,
    accessibility,
    demonstration,
    projects,
    applications,
    shortcuts,
    firstSwitch,
    finish,
};

constexpr RawValueTable<OnboardingStep, 9> rawValueTable(std::type_identity<OnboardingStep>) {
    return {"OnboardingStep",
            {{{OnboardingStep::welcome, "welcome"},
              {OnboardingStep::privacy, "privacy"},
              {OnboardingStep::accessibility, "accessibility"},
              {OnboardingStep::demonstration, "demonstration"},
              {OnboardingStep::projects, "projects"},
              {OnboardingStep::applications, "applications"},
              {OnboardingStep::shortcuts, "shortcuts"},
              {OnboardingStep::firstSwitch, "firstSwitch"},
              {OnboardingStep::finish, "finish"}}}};
}

// How far the user got through setup; stored in the preferences, never in the workspace file.
struct OnboardingProgress {
    static constexpr std::int64_t currentVersion = 1;

    // The flow. `shortcuts` is recorded only together with `projects`, so it is never the next step.
    static constexpr std::array<OnboardingStep, 8> stepOrder{
        OnboardingStep::welcome,       OnboardingStep::privacy,  OnboardingStep::accessibility,
        OnboardingStep::demonstration, OnboardingStep::projects, OnboardingStep::applications,
        OnboardingStep::firstSwitch,   OnboardingStep::finish};

    std::int64_t version = currentVersion;
    std::set<OnboardingStep> completedSteps;
    // Accessibility trust has been reported as granted at least once.
    bool permissionWasObserved = false;
    // The user chose to set up later.
    bool didSkip = false;
    // The project that was active before the first guided switch.
    std::optional<ProjectID> firstSwitchSource;
    // When the workspace first became usable (the first-switch step completed).
    std::optional<WallTime> usableWorkspaceDate;
    // Whether finishing setup turns automatic assignment on; none: not decided.
    std::optional<bool> turnsOnAutomaticAssignment;

    static OnboardingProgress fresh() { return {}; }

    // None when skipped or when every step of the order is done: setup counts as complete.
    std::optional<OnboardingStep> nextStep() const;

    friend bool operator==(const OnboardingProgress&, const OnboardingProgress&) = default;
};

// Optional fields that are none are left out.
nlohmann::json toJson(const OnboardingProgress& progress);
// Any version is read here; refusing other versions is the store's decision.
void decode(const JsonReader& reader, OnboardingProgress& progress);

// What the progress store and the controller throw (besides the store's coding and write errors).
struct OnboardingProgressError {
    enum class Kind {
        // The stored record decodes but is of another version (`version`).
        unsupportedVersion,
        // A step completed, or the first switch recorded, while it is not the next step.
        stepsCompletedOutOfOrder,
        // The accessibility step continued without trust.
        accessibilityPermissionRequired,
    };

    Kind kind = Kind::stepsCompletedOutOfOrder;
    std::int64_t version = 0;

    static OnboardingProgressError unsupportedVersion(std::int64_t version) {
        return {Kind::unsupportedVersion, version};
    }

    friend bool operator==(const OnboardingProgressError&, const OnboardingProgressError&) = default;
};

}  // namespace quorvane
