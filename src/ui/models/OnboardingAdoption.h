#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"

namespace quorvane {

class WorkspaceController;

// The applications step: the offered windows, the project picked per application and the result line of
// the last assignment run. Main thread.
class OnboardingAdoption {
public:
    static constexpr std::string_view leaveUnassigned = "Leave unassigned";
    static constexpr std::string_view emptyText =
        "No unassigned windows right now. Open an app and refresh, or continue and add windows later.";

    struct Section {
        std::string bundleIdentifier;
        // The name its windows give the application (their desktop entry's, else their window class).
        std::string applicationName;
        // "1 window", "<n> windows".
        std::string countText;

        friend bool operator==(const Section&, const Section&) = default;
    };

    const std::vector<WindowDescriptor>& windows() const { return windows_; }
    const std::map<std::string, ProjectID, std::less<>>& destinations() const { return destinations_; }
    const std::optional<std::string>& message() const { return message_; }
    bool isWorking() const { return isWorking_; }

    // New candidates; every application back at "Leave unassigned" and no result line.
    void refresh(std::vector<WindowDescriptor> candidates);
    // Setup started again: nothing offered.
    void reset() { refresh({}); }

    // One per application, ordered by bundle identifier (not by the shown name).
    std::vector<Section> sections() const;
    // None: leave the application unassigned.
    void setDestination(const std::string& bundleIdentifier, std::optional<ProjectID> project);

    bool canAssign(bool admitsExplicitCommands) const {
        return !destinations_.empty() && admitsExplicitCommands;
    }

    // Assigns the picked windows one at a time; the first failure ends the run with the count so far.
    Task<void> assignSelected(std::shared_ptr<WorkspaceController> workspace);

private:
    std::vector<WindowDescriptor> windows_;
    std::map<std::string, ProjectID, std::less<>> destinations_;
    std::optional<std::string> message_;
    bool isWorking_ = false;
};

// The picker's label: "Choose app…" without an identifier, else the installed application's name (".app"
// removed) when it is known, else the name its windows give it, else the identifier.
std::string adoptionApplicationLabel(std::string_view bundleIdentifier,
                                     const std::optional<std::string>& installedName,
                                     std::string_view windowsName = {});
// The line under an application's label: its identifier, when the label is not the identifier itself,
// and its window count: "x11.XEyes · 1 window".
std::string adoptionDetailText(const OnboardingAdoption::Section& section, std::string_view label);

}  // namespace quorvane
