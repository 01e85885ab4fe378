#pragma once

#include <functional>
#include <vector>

#include "async/Task.h"
#include "model/PersistedWindowRecord.h"
#include "model/WindowDescriptor.h"
#include "windows/WindowControlResult.h"

// The interfaces through which window frames are written.
namespace quorvane {

// Whether a batch may still write geometry; read before every write that matters, from any thread.
using AdmissionPredicate = std::function<bool()>;

// The writer behind the frame restoration service: places a batch of windows as one operation. Blocks the
// calling thread for the writes and settle waits, so it is called off the main thread.
class WindowFramesControlling {
public:
    virtual ~WindowFramesControlling() = default;

    // One result per request, in request order.
    virtual std::vector<WindowControlResult> applyFrames(const std::vector<WindowFrameRequest>& requests,
                                                         bool animated, int targetHz, bool allowsCorrection,
                                                         const AdmissionPredicate& isCurrent) = 0;
};

// Position-only frame writes (display recovery). Main thread.
class WindowPositionRestoring {
public:
    virtual ~WindowPositionRestoring() = default;

    virtual Task<WindowControlResult> restoreFrame(WindowFrameRequest request) = 0;
    // One result per request in request order; empty when the calling task was cancelled.
    virtual Task<std::vector<WindowControlResult>> restoreFrames(
        std::vector<WindowFrameRequest> requests) = 0;
};

// How the other subsystems write window frames. Main thread.
class WindowFrameRestoring : public WindowPositionRestoring {
public:
    virtual Task<WindowControlResult> restoreWindowFrame(WindowDescriptor window, CodableFrame frame) = 0;

    // Layout application and display recovery bracket their work in a layout resolution, the tiled move
    // in a placement sequence; the end closes whichever is open and is called on every path.
    virtual void beginLayoutResolution() = 0;
    virtual void beginPlacementSequence() = 0;
    virtual void endLayoutResolution() = 0;
};

}  // namespace quorvane
