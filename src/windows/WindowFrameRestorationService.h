#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "platform/ScreenListing.h"
#include "platform/UuidGenerating.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowSnapshotAnimator.h"

namespace quorvane {

// The one door through which the system writes window frames. For each batch it picks every request's
// destination display and the frame rate from the current screens, decides how the move is shown (animated
// motion, a captured-image transition, or a plain jump when motion is reduced), and runs the writes off the
// main thread under the caller's task and the service's lease. Main thread. The writer, the screen list,
// the pool, the clock and the identifiers must outlive the service.
class WindowFrameRestorationService final : public WindowFrameRestoring {
public:
    using LeaseProvider = std::function<std::shared_ptr<GeometryWriteLease>()>;

    struct Environment {
        ScreenListing* screens = nullptr;
        BackgroundPool* pool = nullptr;
        const ClockReading* clock = nullptr;
        UuidGenerating* uuids = nullptr;
    };

    // `reduceMotion` says whether the user asked to reduce motion; `geometryLease` is the service lease
    // (none: always admitted).
    WindowFrameRestorationService(WindowFramesControlling& controlService,
                                  std::shared_ptr<WindowSnapshotAnimator> snapshots,
                                  std::function<bool()> reduceMotion, LeaseProvider geometryLease,
                                  Environment environment);

    Task<WindowControlResult> restoreFrame(WindowFrameRequest request) override;
    Task<std::vector<WindowControlResult>> restoreFrames(std::vector<WindowFrameRequest> requests) override;
    Task<WindowControlResult> restoreWindowFrame(WindowDescriptor window, CodableFrame frame) override;

    void beginLayoutResolution() override;
    void beginPlacementSequence() override;
    void endLayoutResolution() override;

    bool isResolvingLayout() const { return isResolvingLayout_; }
    bool isPlacementSequence() const { return isPlacementSequence_; }
    const std::shared_ptr<WindowSnapshotTransition>& retainedSnapshot() const { return retainedSnapshot_; }

    // The batch as written: each request's destination is the screen (top-left space) it overlaps most,
    // the first on equal areas, none without a positive overlap; and the frame rate of the fastest screen
    // under the batch, at most 120, 60 when the batch touches no screen.
    struct Destinations {
        std::vector<WindowFrameRequest> requests;
        int targetHz = 60;
    };
    static Destinations destinations(std::vector<WindowFrameRequest> requests,
                                     const std::vector<PlatformScreen>& screens);

private:
    double mediaTime() const;

    WindowFramesControlling& controlService_;
    std::shared_ptr<WindowSnapshotAnimator> snapshots_;
    std::function<bool()> reduceMotion_;
    bool isResolvingLayout_ = false;
    bool isPlacementSequence_ = false;
    std::shared_ptr<WindowSnapshotTransition> retainedSnapshot_;
    LeaseProvider geometryLease_;
    Environment environment_;
};

}  // namespace quorvane
