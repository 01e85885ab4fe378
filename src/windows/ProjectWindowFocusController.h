#pragma once

#include <functional>
#include <memory>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "windows/OwnWindowWriteEchoes.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/WindowControlService.h"

namespace quorvane {

// The one place where the system brings a window of another application to the front: activates the
// application on the main thread, then runs the accessibility focus sequence on the background pool and
// hands its evidence back unchanged. Records nothing itself. Main thread; calls are independent and may
// overlap. The service and everything in the environment must outlive every call.
class ProjectWindowFocusController final : public ProjectWindowFocusControlling {
public:
    // The lease that admits geometry work now (none: always admitted), asked once per call.
    using LeaseProvider = std::function<std::shared_ptr<GeometryWriteLease>()>;

    struct Environment {
        WorkspaceApplicationsProviding* applications = nullptr;
        BackgroundPool* pool = nullptr;
        const ClockReading* clock = nullptr;
        // Told of the focus each call will cause; may be none.
        OwnWindowWriteEchoes* echoes = nullptr;
    };

    ProjectWindowFocusController(WindowControlService& service, LeaseProvider geometryLease,
                                 Environment environment);

    Task<WindowControlResult> focusWindow(WindowDescriptor window) override;
    // Asks whether the window's focus can be set, on the background pool.
    Task<bool> canFocus(WindowDescriptor window) override;

private:
    WindowControlService& service_;
    LeaseProvider geometryLease_;
    Environment environment_;
};

}  // namespace quorvane
