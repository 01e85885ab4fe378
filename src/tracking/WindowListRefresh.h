#pragma once

#include <vector>

#include "async/Task.h"
#include "model/WindowDescriptor.h"

namespace quorvane {

// The current managed windows for the workspace, after a rescan whose recovered windows are bound.
class WorkspaceWindowReconciling {
public:
    virtual ~WorkspaceWindowReconciling() = default;
    virtual Task<std::vector<WindowDescriptor>> refreshWindows() = 0;
};

// The current managed windows for start-up recovery, which binds them itself.
class WorkspaceRecoveryDiscovering {
public:
    virtual ~WorkspaceRecoveryDiscovering() = default;
    virtual Task<std::vector<WindowDescriptor>> discoverWindowsForRecovery() = 0;
};

// Ascending by name under the user's locale, case-insensitively; no further key.
void sortRunningApplications(std::vector<RunningApplicationInfo>& applications);

}  // namespace quorvane
