#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/Observable.h"
#include "model/PersistedWindowRecord.h"
#include "model/WindowMembership.h"

namespace quorvane {

class MainExecutor;
class ProjectStore;
class WorkspaceController;
struct WindowDescriptor;

// How one window takes part in its project's layout, as the Layout column shows it.
struct WindowLayoutParticipation {
    // The record's override; automatic without a record.
    WindowLayoutOverride shown = WindowLayoutOverride::automatic;
    // The window is bound to a record of a project.
    bool hasProjectRecord = false;
    std::string sentence;
    std::string accessibilityLabel;
    friend bool operator==(const WindowLayoutParticipation&, const WindowLayoutParticipation&) = default;
};

// "Automatic", "Floating", "Tiled".
std::string layoutOverrideTitle(WindowLayoutOverride value);
// The record bound to the window, none when unbound or gone.
std::optional<PersistedWindowRecord> boundRecord(const ProjectStore& store, const WindowDescriptor& window);
WindowLayoutParticipation windowLayoutParticipation(const WindowDescriptor& window, const ProjectStore& store,
                                                    std::int32_t ownProcessIdentifier);

// The view state of one window's participation control: the running apply and the last failure. Kept per
// window by the table so a rebuilt row keeps it. Main thread; an apply finishes even when the control is
// gone.
class WindowLayoutControlModel : public std::enable_shared_from_this<WindowLayoutControlModel> {
public:
    static constexpr const char* failureLeadIn = "Could not apply or save participation: ";

    static std::shared_ptr<WindowLayoutControlModel> make(MainExecutor& main,
                                                          std::shared_ptr<WorkspaceController> workspace);

    const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }
    const Observable<bool>& isApplying() const { return isApplying_; }

    // Ready runtime, workspace ready for edits, no apply running, a record of a project.
    bool pickerEnabled(bool runtimeIsReady, const WindowLayoutParticipation& participation) const;
    // Stores, saves and lays out again inside the workspace operation gate.
    void applyParticipation(const WindowDescriptor& window, WindowLayoutOverride value);

    // The end of an apply: none on success, else the error's text.
    void finish(std::optional<std::string> failure);

private:
    WindowLayoutControlModel(MainExecutor& main, std::shared_ptr<WorkspaceController> workspace)
        : main_(main), workspace_(std::move(workspace)) {}

    MainExecutor& main_;
    std::shared_ptr<WorkspaceController> workspace_;
    Observable<std::optional<std::string>> errorMessage_;
    Observable<bool> isApplying_{false};
};

}  // namespace quorvane
