#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/WindowImageCapturing.h"
#include "platform/WindowListReading.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowSnapshotCanvasSession.h"
#include "windows/WindowSnapshotTransition.h"

namespace quorvane {

class UserDefaultsStoring;

// Prepares the captured-image animation of a single-window move: when the "snapshotWindowAnimations"
// setting is on, motion is not reduced and window images can be read, it captures the window and what
// lies behind it within the capture deadline and answers a transition of one session per display region
// the move touches. Every refusal is logged with its reason and answers none; the caller then moves the
// live window. A capture that overruns the deadline blocks further captures until it ends.
//
// Main thread. Shared-owned: the capture tasks hold it weakly.
class WindowSnapshotAnimator : public std::enable_shared_from_this<WindowSnapshotAnimator> {
public:
    static constexpr std::string_view settingKey = "snapshotWindowAnimations";
    // All images of one capture together stay within 128 MiB of 4-byte pixels.
    static constexpr double textureBudgetBytes = 134217728;

    // How captures are made; without it every move that passes the first tests is refused.
    struct Capturing {
        Executor* mainExecutor = nullptr;
        TimerScheduling* timers = nullptr;
        const ClockReading* clock = nullptr;
        WindowImageCapturing* images = nullptr;
        WindowListReading* windowList = nullptr;
        // The windows' live frames, read off the main thread.
        std::function<Task<std::unordered_map<WindowIdentifier, Rect>>(std::vector<WindowDescriptor>)>
            readFrames;
        WindowSnapshotSessionEnvironment sessions;
    };
    using CaptureFunction = std::function<Task<std::shared_ptr<WindowSnapshotTransition>>(
        std::vector<WindowFrameRequest>, std::function<bool()>)>;

    // How long the program lets a capture take before the window moves without its animation, in seconds.
    static constexpr double programCaptureDeadline = 1;

    WindowSnapshotAnimator(UserDefaultsStoring* defaults, std::function<bool()> captureAccess,
                           std::function<bool()> reduceMotion, double captureDeadline)
        : defaults_(defaults),
          captureAccess_(std::move(captureAccess)),
          reduceMotion_(std::move(reduceMotion)),
          captureDeadline_(captureDeadline) {}
    virtual ~WindowSnapshotAnimator() = default;

    void setCapturing(Capturing capturing) { capturing_ = std::move(capturing); }
    // Replaces the built-in capture.
    void setCapture(CaptureFunction capture) { capture_ = std::move(capture); }

    // A transition showing the window moving to its target, or none (main thread).
    virtual Task<std::shared_ptr<WindowSnapshotTransition>> prepareTransition(
        std::vector<WindowFrameRequest> requests, std::shared_ptr<GeometryWriteLease> lease);

    double captureDeadline() const { return captureDeadline_; }
    bool isStalled() const { return captureIsStalled_; }

    // The union of the windows' frames and targets, rounded outward; none when a request has no usable
    // frame or target or two name the same window.
    static std::optional<Rect> captureArea(const std::vector<WindowFrameRequest>& requests);
    // The capture area cut by each display it touches; empty when a target does not fit one display or a
    // window lies on none.
    static std::vector<Rect> captureRegions(const std::vector<WindowFrameRequest>& requests,
                                            const std::vector<Rect>& displays);
    // Indices of `numbers` ordered back to front by `frontToBack`; unlisted windows count as furthest
    // back; ties keep their order.
    static std::vector<std::size_t> stackingOrder(const std::vector<std::uint32_t>& numbers,
                                                  const std::vector<std::uint32_t>& frontToBack);

private:
    bool isEnabled() const;
    bool isCaptureCurrent(const std::vector<WindowFrameRequest>& requests,
                          const std::function<bool()>& stillCurrent, bool cancelled) const;
    double uptimeSeconds() const;
    Task<std::shared_ptr<WindowSnapshotTransition>> captureTransition(
        std::vector<WindowFrameRequest> requests, std::function<bool()> stillCurrent);
    static Task<std::shared_ptr<WindowSnapshotTransition>> runCapture(
        std::weak_ptr<WindowSnapshotAnimator> weak, std::vector<WindowFrameRequest> requests,
        std::function<bool()> stillCurrent);

    UserDefaultsStoring* defaults_;
    std::function<bool()> captureAccess_;
    std::function<bool()> reduceMotion_;
    double captureDeadline_;
    Capturing capturing_;
    CaptureFunction capture_;
    bool captureIsStalled_ = false;
};

// Writes "Snapshot animation fallback: <reason>" to the performance log.
void logSnapshotFallback(std::string_view reason);

}  // namespace quorvane
