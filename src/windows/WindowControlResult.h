#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "async/GeometryWriteLease.h"
#include "async/WallTime.h"
#include "model/PersistedWindowRecord.h"
#include "model/RawValueEnum.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"

// The evidence records of window geometry and focus operations: which operation ran on which window,
// whether it succeeded, how long it took, and every accessibility call it made as a named step.
namespace quorvane {

// What was attempted; the raw value is also the operation's text in summaries and log lines.
enum class WindowControlOperation { frameRoundTrip, restorePosition, restoreFrame, focus, moveToDisplay };

constexpr RawValueTable<WindowControlOperation, 5> rawValueTable(std::type_identity<WindowControlOperation>) {
    return {"WindowControlOperation",
            {{{WindowControlOperation::frameRoundTrip, "Frame round-trip"},
              {WindowControlOperation::restorePosition, "Restore position"},
              {WindowControlOperation::restoreFrame, "Restore frame"},
              {WindowControlOperation::focus, "Focus"},
              {WindowControlOperation::moveToDisplay, "Move to display"}}}};
}

// One named step of an operation.
struct WindowControlStep {
    Uuid id;
    std::string name;
    // The accessibility error code the call returned (0 for success); absent for steps that record no
    // accessibility call (waits, verifications, decisions).
    std::optional<int> axErrorCode;
    std::string message;
    // 0 for steps that only record a decision.
    double elapsedMilliseconds = 0;

    friend bool operator==(const WindowControlStep&, const WindowControlStep&) = default;
};

using WindowControlSteps = std::vector<WindowControlStep>;

// What a frame write did, kept beside the verdict: tells a window never written from one written but
// not verified.
struct WindowFrameWriteEvidence {
    bool sizeWriteAttempted = false;
    // The final target was written without an accessibility error.
    bool finalTargetWritten = false;
    // The last frame read back after the writes (global top-left coordinates).
    std::optional<Rect> settledFrame;
    // The operation was still admitted when it ended.
    bool isCurrent = false;

    friend bool operator==(const WindowFrameWriteEvidence&, const WindowFrameWriteEvidence&) = default;
};

// The evidence of one operation on one window.
struct WindowControlResult {
    Uuid id;
    WindowControlOperation operation = WindowControlOperation::restoreFrame;
    WindowIdentifier windowID;
    std::string applicationName;
    std::string bundleIdentifier;
    std::string windowTitle;
    std::string windowType;
    bool succeeded = false;
    double elapsedMilliseconds = 0;
    // Every step in the order it happened.
    std::vector<WindowControlStep> steps;
    WallTime completedAt;
    // Present only for frame operations that reached the writing phase.
    std::optional<WindowFrameWriteEvidence> frameWriteEvidence;

    friend bool operator==(const WindowControlResult&, const WindowControlResult&) = default;
};

// "Passed" or "Failed" · application · title · operation · elapsed ms (one fraction digit, current
// locale), e.g. "Failed · Preview · Untitled · Restore frame · 412.7 ms".
std::string summary(const WindowControlResult& result);

// name: message, the status in words with its code ("timed out (-25204)", "no error"), elapsed ms, e.g.
// "Restore saved size: success, no error, 3.1 ms".
std::string summary(const WindowControlStep& step);

// One frame to apply to one window.
struct WindowFrameRequest {
    // The target in global top-left coordinates.
    CodableFrame frame;
    // The window, with its retained accessibility element.
    WindowDescriptor window;
    // The caller's admission; absent means always admitted.
    std::shared_ptr<GeometryWriteLease> lease;
    // Move without changing the size (reported as restorePosition).
    bool positionOnly = false;
    // The frame of the display the window goes to; the frame restoration service fills it in.
    std::optional<Rect> destinationDisplay;

    Rect targetRect() const { return Rect(frame.x, frame.y, frame.width, frame.height); }
    // The request's own lease absent or valid.
    bool isAdmitted() const { return lease == nullptr || lease->isValid(); }
    WindowControlOperation operation() const {
        return positionOnly ? WindowControlOperation::restorePosition : WindowControlOperation::restoreFrame;
    }
};

// The failed result of a request that was never attempted: no steps, 0 ms, no evidence, the window type
// exactly as the descriptor gives it. Logs nothing.
WindowControlResult unattemptedResult(const WindowFrameRequest& request, WallTime now, Uuid id);

// The result fields taken from a window: identity, names, "Untitled" or the privacy-safe title, and the
// window type ("Unknown" instead of an empty one when `unknownWhenEmpty`).
WindowControlResult resultForWindow(const WindowDescriptor& window, bool unknownWhenEmpty);

}  // namespace quorvane
