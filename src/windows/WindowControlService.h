#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/ThreadSleeping.h"
#include "platform/AccessibilityClient.h"
#include "platform/Geometry.h"
#include "platform/UuidGenerating.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/AnimatedFrameRecords.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowFrameRestoring.h"

namespace quorvane {

// What the window control service works with. All of it must outlive the service.
struct WindowControlEnvironment {
    AccessibilityClient* accessibility = nullptr;
    const ClockReading* clock = nullptr;
    ThreadSleeping* sleeper = nullptr;
    UuidGenerating* uuids = nullptr;
};

// Moves, resizes and focuses other applications' windows through the accessibility interface and answers
// every operation with an evidence record of named steps. Every operation blocks the calling thread in
// accessibility calls and settle waits, so it runs off the main thread; the service keeps no state of its
// own and may be used from several threads at once.
class WindowControlService : public WindowFramesControlling {
public:
    WindowControlService(std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> enhancedUILeases,
                         WindowControlEnvironment environment);

    const std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator>& enhancedUILeases() const {
        return enhancedUILeases_;
    }

    // ---- General steps ----

    // Appends a step with the call's code and the given message (else the code's text) and logs it.
    void recordStep(std::string_view name, AXError error, std::optional<std::string> message, WallTime start,
                    WindowControlSteps& steps) const;
    // A read that succeeded without a value of the expected type; not logged.
    void recordUnexpectedValueType(std::string_view name, WallTime start, WindowControlSteps& steps) const;
    // Sleeps the thread and appends "one-shot <ms> ms settle delay".
    void settleDelay(std::string_view name, double seconds, WindowControlSteps& steps) const;
    // The element when it still belongs to the descriptor's process and has its hash.
    std::optional<AccessibilityElement> validateRetainedWindow(const WindowDescriptor& window,
                                                               WindowControlSteps& steps) const;
    // The admission, not full screen, not minimised, position and size settable: four steps when all pass.
    bool recheckBeforeWrite(const AdmissionPredicate& isAdmitted, const AccessibilityElement& element,
                            WindowControlSteps& steps) const;
    // Position then size (the size is read even after a failed position read).
    std::optional<Rect> readFrame(const AccessibilityElement& element, std::string_view positionStep,
                                  std::string_view sizeStep, WindowControlSteps& steps) const;
    // The final comparison as a decision step.
    bool verifyFrameStep(const std::optional<Rect>& observed, std::string_view name, bool allowSizeStep,
                         WindowControlSteps& steps, const Rect& expected) const;

    // ---- One-window operations ----

    // Puts one window at `target`: size, then position, each followed by a settle wait, one correction,
    // and a verdict that accepts the application's size step. Holds an enhanced-user-interface lease on
    // the owning process while it writes.
    WindowControlResult restoreFrame(const WindowDescriptor& window, const AdmissionPredicate& isAdmitted,
                                     const Rect& target) const;

    // Makes the owning application frontmost, raises the window, makes it the application's focused window
    // and reads that back. The caller activated the application on the main thread (`activated`) after
    // noting `start`. The three writes stop once `lease` lapses.
    WindowControlResult focus(const WindowDescriptor& window, bool activated, WallTime start,
                              const std::shared_ptr<GeometryWriteLease>& lease) const;

    // ---- Coordinated placement ----

    // Places a batch as one operation: preflight, per-process leases, preparation (animated), motion, one
    // settle wait, verification, correction, one result per request in request order.
    std::vector<WindowControlResult> applyFrames(const std::vector<WindowFrameRequest>& requests,
                                                 bool animated, int targetHz, bool allowsCorrection,
                                                 const AdmissionPredicate& isCurrent) override;

    // Animated windows.
    bool checkAnimatedWindowSafety(AnimatedFrameWindow& window, SafetyReadPhase phase,
                                   const AdmissionPredicate& isCurrent) const;
    // Full screen and minimised in one read; a step only when the read itself is unusable.
    bool readAnimationSafetyState(AnimatedFrameWindow& window) const;
    bool writeAnimatedAttribute(const AccessibilityValue& value, std::string_view attribute,
                                AnimatedFrameWindow& window) const;
    bool writeAnimatedPosition(AnimatedFrameWindow& window, Point position) const;
    bool writeAnimatedSize(AnimatedFrameWindow& window, Size size) const;
    // Seconds to wait after the last size write (uptimes in seconds).
    static double sizeWriteSettleInterval(std::optional<double> lastSizeWrite, double now);
    std::optional<Rect> readFinalAnimatedFrame(AnimatedFrameWindow& window) const;
    // Puts windows straight at their targets after another window's write broke the placement.
    void settleInterruptedMotion(const std::vector<AnimatedFrameWindow*>& windows,
                                 const AdmissionPredicate& isCurrent) const;
    static bool animatedRunIsCurrent(const GeometryWriteLease& batchLease,
                                     const AdmissionPredicate& isCurrent,
                                     const std::vector<AnimatedFrameWindow>& windows);
    AnimatedFrameRun finishAnimatedRun(AnimatedFrameWindow& window, int targetHz, bool completed,
                                       double motionStart) const;
    void logSnapAnimation(const WindowDescriptor& window, int samples, int targetHz,
                          const AnimatedIOTimings& timings, std::string_view outcome, double elapsed,
                          double maximumInterval, double preflight, double prepare, double motion,
                          double settle, double verify) const;
    // One frame of the motion (or the final or direct write) of windows[index].
    bool writeAnimationFrame(std::size_t index, std::vector<AnimatedFrameWindow>& windows, bool animated,
                             const std::function<bool()>& isRunCurrent, const Rect& frame,
                             double clockStart) const;

    // Preparation and motion.
    AnimatedFramePreparation makeAnimatedFramePreparation(const AnimatedFrameWindow& record,
                                                          bool animated) const;
    std::vector<AnimatedFramePreparation> prepareAnimatedFrames(
        std::vector<std::vector<AnimatedFramePreparation>> groups, GeometryWriteLease& batchLease,
        const AdmissionPredicate& isCurrent) const;
    AnimatedFramePreparation prepareAnimatedFrame(AnimatedFramePreparation preparation,
                                                  GeometryWriteLease& batchLease,
                                                  const AdmissionPredicate& isCurrent) const;
    std::vector<AnimatedFrameRun> runAnimatedFrames(std::vector<std::vector<AnimatedFramePreparation>> groups,
                                                    bool animated, int targetHz,
                                                    GeometryWriteLease& batchLease,
                                                    const AdmissionPredicate& isCurrent,
                                                    double motionStart) const;
    std::vector<AnimatedFrameRun> runMotion(std::vector<AnimatedFramePreparation> preparations, bool animated,
                                            int targetHz, GeometryWriteLease& batchLease,
                                            const AdmissionPredicate& isCurrent, double motionStart) const;

    // Seconds of the uptime clock.
    double uptimeSeconds() const;

    // Builds and logs the result of one window of an operation, its elapsed time from `start`.
    WindowControlResult logResult(WindowControlOperation operation, const WindowDescriptor& window,
                                  bool succeeded, WallTime start, WindowControlSteps steps,
                                  std::optional<WindowFrameWriteEvidence> evidence) const;

    AccessibilityClient& accessibility() const { return *environment_.accessibility; }
    const ClockReading& clock() const { return *environment_.clock; }
    ThreadSleeping& sleeper() const { return *environment_.sleeper; }
    Uuid makeID() const { return environment_.uuids->makeRandom(); }

private:
    // A step without an accessibility code.
    void recordDecision(std::string_view name, std::string message, double elapsedMilliseconds,
                        WindowControlSteps& steps) const;
    // Reads a boolean attribute as a check step; true only when it read `false`.
    bool checkFlagIsOff(const AccessibilityElement& element, std::string_view attribute,
                        std::string_view name, WindowControlSteps& steps) const;
    // Window managers keep a maximised window at its work area's size and ignore moves and resizes of it:
    // a maximised window leaves that state first, as when the user drags it, recorded as a step. True
    // unless that request failed; a window that is not maximised, or cannot tell, records nothing.
    bool endMaximized(const AccessibilityElement& element, std::string_view name,
                      WindowControlSteps& steps) const;
    // The settable query of an attribute as a step; true when it succeeded and the attribute is settable.
    bool checkSettable(const AccessibilityElement& element, std::string_view attribute, std::string_view name,
                       WindowControlSteps& steps) const;
    // Writes a point or size as a step; a value that cannot be made is a failed write without a code.
    bool writeGeometry(const AccessibilityElement& element, std::string_view attribute, const Rect& target,
                       std::string_view name, WindowControlSteps& steps) const;
    double millisecondsSince(WallTime start) const;

    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> enhancedUILeases_;
    WindowControlEnvironment environment_;
};

// The slack, in points, every caller allows for an application that resizes in steps.
inline constexpr double kSizeStepSlack = 24;

// The first lease valid and the second absent or valid.
bool geometryLeasesAreValid(const GeometryWriteLease& first, const GeometryWriteLease* second);

// A point or size as an accessibility value; absent when a component is not finite.
std::optional<AccessibilityValue> accessibilityPoint(Point point);
std::optional<AccessibilityValue> accessibilitySize(Size size);

// "(x, y, w × h)" with one fraction digit each.
std::string describeRect(const Rect& rect);

}  // namespace quorvane
