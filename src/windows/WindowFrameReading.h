#pragma once

#include <unordered_map>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Task.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/AccessibilityClient.h"
#include "platform/Geometry.h"

namespace quorvane {

using WindowFrameTable = std::unordered_map<WindowIdentifier, Rect>;

// The current frame of each window, read with one multiple-attribute read (position and size) per window on
// `pool`. A window whose read fails has no entry; cancelling the calling task stops the reads after the
// current window and returns what was read so far. Main thread; the client must outlive the read.
Task<WindowFrameTable> readWindowFrames(BackgroundPool& pool, AccessibilityClient& accessibility,
                                        std::vector<WindowDescriptor> windows);

}  // namespace quorvane
