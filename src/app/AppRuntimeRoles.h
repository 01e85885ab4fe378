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

// Shows or hides the application's own windows in the taskbar and pager.
class DockVisibilityApplying {
public:
    virtual ~DockVisibilityApplying() = default;
    virtual void applyDockVisibility(DockVisibilityPreference preference) = 0;
};

}  // namespace quorvane
