#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/AsyncEvent.h"
#include "ui/models/BoardWorkspaceOperating.h"

namespace quorvane::testing {

// The board's reach into the workspace, scripted: what it reads is set by the test, and the two operations
// record their calls ("assign 3 to b", "move 3 to 2") and answer `assignResult` / `moveResult`, each after
// `release` is set when `hold` is.
class ScriptedBoardWorkspace final : public BoardWorkspaceOperating {
public:
    bool admitsExplicitCommands() const override { return admits; }
    std::vector<WindowDescriptor> discoveredWindows() const override { return windows; }
    std::optional<ProjectID> projectID(const WindowIdentifier& window) const override {
        const auto found = projects.find(window.processIdentifier);
        return found == projects.end() ? std::nullopt : std::optional<ProjectID>(ProjectID{found->second});
    }
    bool isDisplayArrangementEditable() const override { return editable; }
    std::optional<DisplayTopologySnapshot> settledDisplaySnapshot() const override { return settled; }
    std::optional<DisplayTopologySnapshot> inventorySnapshot() const override { return inventory; }
    std::unordered_map<WindowIdentifier, Rect> plannedWindowFrames(
        const ProjectID&, const std::vector<WindowDescriptor>& members) const override {
        std::unordered_map<WindowIdentifier, Rect> frames;
        for (const auto& member : members) {
            if (const auto found = planned.find(member.id.processIdentifier); found != planned.end()) {
                frames.emplace(member.id, found->second);
            }
        }
        return frames;
    }
    Task<OperationResult> assignWindow(WindowDescriptor window, ProjectID project,
                                       std::optional<WindowIdentifier> anchor) override {
        std::string call =
            "assign " + std::to_string(window.id.processIdentifier) + " to " + project.rawValue;
        if (anchor) call += " next to " + std::to_string(anchor->processIdentifier);
        calls.push_back(call);
        if (hold) co_await release.wait();
        if (!assignResult) projects[window.id.processIdentifier] = project.rawValue;
        co_return assignResult;
    }
    Task<OperationResult> moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                              std::optional<DisplayTopologySnapshot> snapshot) override {
        calls.push_back("move " + std::to_string(window.id.processIdentifier) + " to " +
                        std::to_string(displayID) + (snapshot == settled ? "" : " (other snapshot)"));
        if (hold) co_await release.wait();
        co_return moveResult;
    }

    bool admits = true;
    bool editable = true;
    std::vector<WindowDescriptor> windows;
    // Process identifier (the tests' window number) to project.
    std::map<std::int32_t, std::string> projects;
    std::map<std::int32_t, Rect> planned;
    std::optional<DisplayTopologySnapshot> settled;
    std::optional<DisplayTopologySnapshot> inventory;
    OperationResult assignResult;
    OperationResult moveResult;
    bool hold = false;
    AsyncEvent release;
    std::vector<std::string> calls;
};

}  // namespace quorvane::testing
