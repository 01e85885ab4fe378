#pragma once

#include <functional>

#include "app/AppPreferencesStore.h"
#include "async/Task.h"

// What the runtime asks of collaborators that arrive with their own views and subsystems. Each is
// optional: until its implementation exists the composition root passes none and the runtime skips it.
namespace quorvane {

// Relaunching applications and recovering their windows.
class ApplicationRecoveryRunning {
public:
    virtual ~ApplicationRecoveryRunning() = default;
    virtual void setRuntimeReady(bool ready) = 0;
    virtual Task<void> stop() = 0;
};

// The first-run setup's progress as the runtime follows it.
class OnboardingTracking {
public:
    virtual ~OnboardingTracking() = default;
    virtual void setPermissionTrusted(bool trusted) = 0;
    // Every setup step is done and the user chose to turn automatic assignment on.
    virtual bool turnsOnAutomaticAssignmentAfterSetup() const = 0;
    // Setup is unfinished and has not decided on automatic assignment yet.
    virtual bool awaitsAutomaticAssignmentDecision() const = 0;
    // False when the progress could not be saved.
    virtual bool setTurnsOnAutomaticAssignment(bool turnsOn) = 0;
    // Told when setup completes or is skipped.
    std::function<void()> onCompletionChanged;
};

// Shows or hides the application's own windows in the taskbar and pager.
class DockVisibilityApplying {
public:
    virtual ~DockVisibilityApplying() = default;
    virtual void applyDockVisibility(DockVisibilityPreference preference) = 0;
};

}  // namespace quorvane
