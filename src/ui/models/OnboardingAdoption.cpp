#include "ui/models/OnboardingAdoption.h"

#include <utility>

#include "workspace/WorkspaceController.h"

namespace quorvane {

void OnboardingAdoption::refresh(std::vector<WindowDescriptor> candidates) {
    windows_ = std::move(candidates);
    destinations_.clear();
    message_.reset();
}

std::vector<OnboardingAdoption::Section> OnboardingAdoption::sections() const {
    std::map<std::string, int> counts;
    for (const WindowDescriptor& window : windows_) ++counts[window.bundleIdentifier];
    std::vector<Section> sections;
    for (const auto& [bundleIdentifier, count] : counts)
        sections.push_back({bundleIdentifier, std::to_string(count) + " windows"});
    return sections;
}

void OnboardingAdoption::setDestination(const std::string& bundleIdentifier,
                                        std::optional<ProjectID> project) {
    if (project)
        destinations_[bundleIdentifier] = std::move(*project);
    else
        destinations_.erase(bundleIdentifier);
}

Task<void> OnboardingAdoption::assignSelected(std::shared_ptr<WorkspaceController> workspace) {
    std::vector<std::pair<WindowDescriptor, ProjectID>> selection;
    for (const WindowDescriptor& window : windows_) {
        const auto found = destinations_.find(window.bundleIdentifier);
        if (found != destinations_.end()) selection.emplace_back(window, found->second);
    }
    isWorking_ = true;
    int assigned = 0;
    for (auto& [window, project] : selection) {
        const WindowIdentifier id = window.id;
        std::optional<ProjectID> destination = std::move(project);
        const WorkspaceController::OperationResult failed =
            co_await workspace->assignWindow(std::move(window), std::move(destination), true);
        if (failed) {
            message_ = std::to_string(assigned) +
                       " assignments completed. Another window changed or could not be saved or controlled. "
                       "Review the project board, then refresh the preview before retrying. Completed "
                       "assignments remain saved.";
            destinations_.clear();
            isWorking_ = false;
            co_return;
        }
        ++assigned;
        std::erase_if(windows_, [&](const WindowDescriptor& candidate) { return candidate.id == id; });
    }
    destinations_.clear();
    message_ =
        "Assigned " + std::to_string(assigned) + " windows. Review the project board or continue setup.";
    isWorking_ = false;
}

std::string adoptionApplicationLabel(std::string_view bundleIdentifier,
                                     const std::optional<std::string>& installedName) {
    if (bundleIdentifier.empty()) return "Choose app…";
    if (!installedName) return std::string(bundleIdentifier);
    std::string name = *installedName;
    for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app", at)) name.erase(at, 4);
    return name;
}

}  // namespace quorvane
