#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/WindowIdentifier.h"
#include "platform/AccessibilityElement.h"
#include "platform/Geometry.h"
#include "windows/WindowControlResult.h"

// The working records of a coordinated placement: one per window, with its call timings.
namespace quorvane {

// Which counters the writes of a working record feed.
enum class AnimationIOPhase { preparation, motion };

// The phase whose safety reads are counted (and, for the preflight, named).
enum class SafetyReadPhase { preflight, preparation, motion, verification };

// Count, total and longest duration of one kind of call, in milliseconds.
struct AnimationCallAggregate {
    long count = 0;
    double totalMilliseconds = 0;
    double maximumMilliseconds = 0;

    void record(double milliseconds);
    // "3/12.5/6.0": count, total and maximum.
    std::string summary() const;
    // Counts and totals added, the larger maximum.
    AnimationCallAggregate combined(const AnimationCallAggregate& other) const;
};

struct AnimatedIOTimings {
    AnimationCallAggregate preflightSafetyReads;
    AnimationCallAggregate preparationSafetyReads;
    AnimationCallAggregate motionSafetyReads;
    AnimationCallAggregate verificationSafetyReads;
    AnimationCallAggregate preparationSizeWrites;
    AnimationCallAggregate motionSizeWrites;
    AnimationCallAggregate motionPositionWrites;

    // Durations from uptimes in seconds.
    void recordSafetyRead(SafetyReadPhase phase, double start, double now);
    // Preparation counts only size writes; motion counts size and position writes.
    void recordWrite(std::string_view attribute, AnimationIOPhase phase, double start, double now);
};

// One window of a placement while a phase works on it. Touched by one thread at a time.
struct AnimatedFrameWindow {
    WindowFrameRequest request;
    AccessibilityElement element;
    // The frame the window starts the phase with.
    Rect initial;
    // The last frame written or found in place.
    Rect lastRequested;
    // Uptime (seconds) of the previous frame write of the motion.
    std::optional<double> previousSample;
    double maximumInterval = 0;
    int sampleCount = 0;
    WindowFrameWriteEvidence evidence;
    WindowControlSteps steps;
    AnimatedIOTimings timings;
    AnimationIOPhase ioPhase = AnimationIOPhase::preparation;
    double preflightMilliseconds = 0;
    double preparationMilliseconds = 0;
    double verificationMilliseconds = 0;
    // Uptime (seconds) at which the last size write returned.
    std::optional<double> lastSizeWriteCompletedAt;
    bool changesDisplay = false;
};

// What preparation hands to the motion for one window.
struct AnimatedFramePreparation {
    WindowFrameRequest request;
    AccessibilityElement element;
    Rect initial;
    double preflightMilliseconds = 0;
    double preparationMilliseconds = 0;
    AnimatedIOTimings timings;
    std::optional<double> lastSizeWriteCompletedAt;
    WindowFrameWriteEvidence evidence;
    WindowControlSteps steps;
    bool ready = true;
    bool changesDisplay = false;
};

// What the motion returns for one window.
struct AnimatedFrameRun {
    WindowIdentifier windowID;
    bool completed = false;
    WindowControlSteps steps;
    WindowFrameWriteEvidence evidence;
    AnimatedIOTimings timings;
    double preflightMilliseconds = 0;
    double preparationMilliseconds = 0;
    double motionMilliseconds = 0;
    int sampleCount = 0;
    double elapsedMilliseconds = 0;
    double maximumIntervalMilliseconds = 0;
    std::optional<double> lastSizeWriteCompletedAt;
};

// The motion's timing curve: the cubic Bézier from (0, 0) to (1, 1) through (0.23, 1) and (0.32, 1).
double easeSnapProgress(double progress);

// Where a window enters a display it moves to: its centre kept as far as the display allows, at most a
// quarter of its width over a side edge, three quarters of its height above the bottom edge, its top not
// above the higher of the display's and the target's tops.
Rect displayEntryFrame(const Rect& target, const Rect& initial, const Rect& display);

}  // namespace quorvane
