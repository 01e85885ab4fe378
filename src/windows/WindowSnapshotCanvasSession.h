#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/OneShot.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "model/WindowIdentifier.h"
#include "platform/DisplayEventObserving.h"
#include "platform/EventSubscription.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/SystemSleepObserving.h"
#include "platform/WindowImageCapturing.h"
#include "windows/SnapshotMotion.h"
#include "windows/WindowSnapshotTransition.h"

namespace quorvane {

// An overlay that covers one region of the screen with a captured background and moving window images:
// override-redirect, click-through, never focused. Main thread.
class WindowSnapshotCanvas {
public:
    virtual ~WindowSnapshotCanvas() = default;

    // Global top-left coordinates.
    virtual void setArea(const Rect& area) = 0;
    // Stretched over the whole area.
    virtual void setBackground(std::shared_ptr<const WindowImage> image) = 0;
    // Adds a moving layer showing `image`, at `frame` relative to the area's origin.
    virtual void addLayer(std::shared_ptr<const WindowImage> image, const Rect& frame) = 0;
    // Layer `index` follows `motion` (area-relative frames) from now on.
    virtual void setMotion(std::size_t index, const SnapshotMotion& motion) = 0;
    // Maps the canvas and paints it at once; `painted` runs once, when the first paint has reached the
    // screen.
    virtual void mapAndPaint(std::function<void()> painted) = 0;
    // Unmaps the canvas and drops every image; final.
    virtual void discard() = 0;
};

using WindowSnapshotCanvasMaking = std::function<std::unique_ptr<WindowSnapshotCanvas>()>;

// What sessions need of the program: the clock, the main executor, and the events that end a session
// early (any source may be absent).
struct WindowSnapshotSessionEnvironment {
    Executor* mainExecutor = nullptr;
    TimerScheduling* timers = nullptr;
    const ClockReading* clock = nullptr;
    WindowSnapshotCanvasMaking makeCanvas;
    GlobalInputMonitoring* input = nullptr;
    DesktopSwitchObserving* desktops = nullptr;
    SystemSleepObserving* sleep = nullptr;
    DisplayEventObserving* displays = nullptr;
};

// One region's images: the background without the moving windows, and one layer per moving window that
// glides from the window's frame to its target. A press, Escape or any key, a desktop switch, sleep, a
// display change or the safety deadline ends it.
class WindowSnapshotCanvasSession final : public WindowSnapshotSession,
                                          public std::enable_shared_from_this<WindowSnapshotCanvasSession> {
public:
    // Waits during the hand-off; false when interrupted (the session then ends without the hand-off line).
    using HandoffWait = std::function<Task<bool>(Duration)>;

    // Pairs images and requests index by index; a request whose window has no current frame gets no
    // layer and is left out of the session's windows, so layers, targets and windows stay index-parallel.
    static std::shared_ptr<WindowSnapshotCanvasSession> make(WindowImage background,
                                                             std::vector<WindowImage> windowImages,
                                                             const std::vector<WindowFrameRequest>& requests,
                                                             HandoffWait waitForHandoff, Rect area,
                                                             WindowSnapshotSessionEnvironment environment);
    // Sleeps on the continuous clock.
    static HandoffWait defaultWaitForHandoff(TimerScheduling& timers);

    bool isDismissed() const override { return isDismissed_; }
    bool isFinishing() const override { return isFinishing_; }
    std::optional<double> began() const override { return began_; }
    void setBegan(double uptime) override { began_ = uptime; }
    void begin(double deadline, bool startMoving, double mediaStart) override;
    void animate(double mediaStart) override;
    Task<void> waitUntilShown(Duration limit) override;
    void dismiss() override;

    // Whether the session can take `requests` over: begun, not finishing, the same windows, every lease
    // valid and every target usable and inside one of `areas`.
    bool accepts(const std::vector<WindowFrameRequest>& requests, const std::vector<Rect>& areas) const;
    // New targets from `requests`; the images start towards them from where they are on screen now.
    bool retarget(const std::vector<WindowFrameRequest>& requests, bool startMoving,
                  const std::optional<std::vector<Rect>>& areas);
    // Waits out the rest of the animation, logs the hand-off and ends the session.
    Task<void> finishHandoff();

    std::function<void()> onDismiss;

    const Rect& area() const { return area_; }
    const std::vector<WindowIdentifier>& windowIDs() const { return windowIDs_; }
    const std::vector<Rect>& targets() const { return targets_; }
    // The frame of each layer on screen at uptime `time` (area-relative).
    std::vector<Rect> layerFramesAt(double time) const;

private:
    WindowSnapshotCanvasSession(HandoffWait waitForHandoff, Rect area,
                                WindowSnapshotSessionEnvironment environment)
        : waitForHandoff_(std::move(waitForHandoff)), area_(area), environment_(std::move(environment)) {}

    double now() const;
    static Task<void> runDeadline(std::weak_ptr<WindowSnapshotCanvasSession> weak, TimerScheduling* timers,
                                  Duration deadline);

    HandoffWait waitForHandoff_;
    Rect area_;
    WindowSnapshotSessionEnvironment environment_;
    std::unique_ptr<WindowSnapshotCanvas> canvas_;
    // Index-parallel, one entry per moving window.
    std::vector<Rect> layerFrames_;
    std::vector<std::optional<SnapshotMotion>> motions_;
    std::vector<Rect> targets_;
    std::vector<WindowIdentifier> windowIDs_;

    std::optional<TaskHandle<void>> deadline_;
    std::vector<EventSubscription> subscriptions_;
    std::optional<double> began_;
    bool isDismissed_ = false;
    bool isFinishing_ = false;
    bool isShown_ = false;
    // Resumed by the first paint, the end of the session or the wait's limit.
    std::optional<OneShot<bool>> shownWaiter_;
};

// The sessions of one move; the first to end ends them all. Main thread.
class WindowSnapshotCanvasTransition final
    : public WindowSnapshotTransition,
      public std::enable_shared_from_this<WindowSnapshotCanvasTransition> {
public:
    // Takes the sessions and makes each one's end end the others.
    static std::shared_ptr<WindowSnapshotCanvasTransition> make(
        Executor& mainExecutor, std::vector<std::shared_ptr<WindowSnapshotCanvasSession>> sessions);

    bool present(const std::vector<WindowFrameRequest>& requests, bool startMoving) override;
    Task<void> completeHandoff() override;
    void dismissAll();

private:
    explicit WindowSnapshotCanvasTransition(Executor& mainExecutor) : mainExecutor_(mainExecutor) {}

    Executor& mainExecutor_;
    std::vector<std::shared_ptr<WindowSnapshotCanvasSession>> canvasSessions_;
};

}  // namespace quorvane
