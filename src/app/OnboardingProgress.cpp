/*
 * Works out the next setup step and converts the progress to and from JSON. The next step is not
 * stored but follows from `didSkip` and the completed steps whenever it is asked for. toJson() and
 * decode() must use the same keys, or a saved record no longer loads.
 */
#include "app/OnboardingProgress.h"

#include <algorithm>

#include "model/JsonCoding.h"

namespace quorvane {

std::optional<OnboardingStep> OnboardingProgress::nextStep() const {
    if (didSkip) return std::nullopt;
    // The first gap in the order wins: with `welcome` and `accessibility` done, the answer is
    // `privacy`.
    const auto next = std::find_if(stepOrder.begin(), stepOrder.end(),
                                   [&](OnboardingStep step) { return !completedSteps.contains(step); });
    if (next == stepOrder.end()) return std::nullopt;
    return *next;
}

Json toJson(const OnboardingProgress& progress) {
    Json steps = Json::array();
    for (const OnboardingStep step : progress.completedSteps) steps.push_back(toJson(step));
    Json object{{"version", progress.version},
                {"completedSteps", std::move(steps)},
                {"permissionWasObserved", progress.permissionWasObserved},
                {"didSkip", progress.didSkip}};
    setOptional(object, "firstSwitchSource", progress.firstSwitchSource);
    if (progress.usableWorkspaceDate)
        object["usableWorkspaceDate"] = progress.usableWorkspaceDate->secondsSinceReferenceDate;
    setOptional(object, "turnsOnAutomaticAssignment", progress.turnsOnAutomaticAssignment);
    return object;
}

void decode(const JsonReader& reader, OnboardingProgress& progress) {
    reader.requireObject();
    progress.version = reader.get<std::int64_t>("version");
    const auto steps = reader.get<std::vector<OnboardingStep>>("completedSteps");
    // A step listed twice in the array counts once, and the order of the array does not matter.
    progress.completedSteps = {steps.begin(), steps.end()};
    progress.permissionWasObserved = reader.get<bool>("permissionWasObserved");
    progress.didSkip = reader.get<bool>("didSkip");
    progress.firstSwitchSource = reader.getOptional<ProjectID>("firstSwitchSource");
    // An absent date is cleared explicitly, so an object that is decoded into again keeps no old
    // one.
    if (const auto seconds = reader.getOptional<double>("usableWorkspaceDate"))
        progress.usableWorkspaceDate = WallTime{*seconds};
    else
        progress.usableWorkspaceDate.reset();
    progress.turnsOnAutomaticAssignment = reader.getOptional<bool>("turnsOnAutomaticAssignment");
}

}  // namespace quorvane
