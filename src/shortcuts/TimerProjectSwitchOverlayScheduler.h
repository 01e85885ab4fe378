#pragma once

#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "shortcuts/ProjectSwitchOverlayCollaborators.h"

namespace quorvane {

// The overlay's dismissal timer on the system's timers, run on the main executor.
class TimerProjectSwitchOverlayScheduler final : public ProjectSwitchOverlayScheduling {
public:
    TimerProjectSwitchOverlayScheduler(TimerScheduling& timers, MainExecutor& mainExecutor)
        : timers_(timers), mainExecutor_(mainExecutor) {}

    std::unique_ptr<ProjectSwitchOverlayCancellation> schedule(Duration delay,
                                                               UniqueFunction<void()> action) override;

private:
    TimerScheduling& timers_;
    MainExecutor& mainExecutor_;
};

}  // namespace quorvane
