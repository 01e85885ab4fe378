#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "async/WallTime.h"
#include "model/RawValueEnum.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"
#include "windows/WindowIdentifier.h"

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

}  // namespace quorvane
