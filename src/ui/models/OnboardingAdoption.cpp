/*
 * Groups the offered windows by application, remembers a project for each, and assigns the windows
 * one after another. refresh starts a fresh round, setDestination fills destinations_, and
 * assignSelected joins the two, taking each assigned window out of windows_ as it goes. A run ends
 * with the picks cleared and a result in message_, whether it succeeded or not.
 */
#include "ui/models/OnboardingAdoption.h"

#include <utility>

#include "model/CountText.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

void OnboardingAdoption::refresh(std::vector<WindowDescriptor> candidates) {
    windows_ = std::move(candidates);
    destinations_.clear();
    message_.reset();
}

std::vector<OnboardingAdoption::Section> OnboardingAdoption::sections() const {
    std::map<std::string, std::pair<std::string, int>> applications;
    for (const WindowDescriptor& window : windows_) {
        auto& [name, count] = applications[window.bundleIdentifier];
        // The first non-empty name wins: windows named "", "Notes" and "Pad" under one identifier
        // give "Notes" with "3 windows".
        if (name.empty()) name = window.applicationName;
        ++count;
    }
    std::vector<Section> sections;
    for (const auto& [bundleIdentifier, application] : applications)
        sections.push_back(
            {bundleIdentifier, application.first, countText(application.second, "window", "windows")});
    return sections;
}

void OnboardingAdoption::setDestination(const std::string& bundleIdentifier,
                                        std::optional<ProjectID> project) {
    // Unassigned is stored as a missing entry, never as an empty one, because canAssign only tests
    // whether the map is empty.
    if (project)
        destinations_[bundleIdentifier] = std::move(*project);
    else
        destinations_.erase(bundleIdentifier);
}

Task<void> OnboardingAdoption::assignSelected(std::shared_ptr<WorkspaceController> workspace) {
    // A copy made before the first await. The loop below erases from windows_, and a refresh or
    // new pick may arrive while it is suspended; neither can disturb the run's own list.
    std::vector<std::pair<WindowDescriptor, ProjectID>> selection;
    for (const WindowDescriptor& window : windows_) {
        const auto found = destinations_.find(window.bundleIdentifier);
        if (found != destinations_.end()) selection.emplace_back(window, found->second);
    }
    isWorking_ = true;
    int assigned = 0;
    for (auto& [window, project] : selection) {
        // Copied first, because the descriptor is moved into the call and the id is needed
        // afterwards.
        const WindowIdentifier id = window.id;
        std::optional<ProjectID> destination = std::move(project);
        const WorkspaceController::OperationResult failed =
            co_await workspace->assignWindow(std::move(window), std::move(destination), true);
        if (failed) {
            // With three windows picked and the second failing, this reads "1 assignment
            // completed", and the second and third stay in windows_ to be picked again.
            message_ = countText(assigned, "assignment", "assignments") +
                       " completed. Another window changed or could not be saved or controlled. "
                       "Review the project board, then refresh the preview before retrying. Completed "
                       "assignments remain saved.";
            destinations_.clear();
            isWorking_ = false;
            co_return;
        }
        ++assigned;
        // Matched by id and not by position, since windows_ may have been replaced during the
        // await.
        std::erase_if(windows_, [&](const WindowDescriptor& candidate) { return candidate.id == id; });
    }
    destinations_.clear();
    message_ = "Assigned " + countText(assigned, "window", "windows") +
               ". Review the project board or continue setup.";
    isWorking_ = false;
}

std::string adoptionApplicationLabel(std::string_view bundleIdentifier,
                                     const std::optional<std::string>& installedName,
                                     std::string_view windowsName) {
    if (bundleIdentifier.empty()) return "Choose app…";
    if (!installedName) return std::string(windowsName.empty() ? bundleIdentifier : windowsName);
    std::string name = *installedName;
    // Removes each ".app" wherever it stands, not just at the end, and resumes at the gap: "My.app
    // Tool.app" becomes "My Tool".
    for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app", at)) name.erase(at, 4);
    return name;
}

std::string adoptionDetailText(const OnboardingAdoption::Section& section, std::string_view label) {
    if (label == section.bundleIdentifier) return section.countText;
    return section.bundleIdentifier + " · " + section.countText;
}

}  // namespace quorvane
