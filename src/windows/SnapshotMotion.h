#pragma once

#include "platform/Geometry.h"

namespace quorvane {

// One captured image gliding from `from` to `to`: 0.28 s on the ease-out curve with control points
// (0.23, 1) and (0.32, 1), starting at `beginTime` (uptime seconds). A plain value: a retarget makes a new
// motion that starts from `frameAt(now)` of the old one, so the image never jumps.
struct SnapshotMotion {
    static constexpr double duration = 0.28;

    Rect from;
    Rect to;
    double beginTime = 0;

    // The eased share of the way covered `elapsed` seconds after the start: 0 before, 1 from `duration` on.
    static double progress(double elapsed);
    Rect frameAt(double time) const;
    bool isFinished(double time) const { return time - beginTime >= duration; }

    friend bool operator==(const SnapshotMotion&, const SnapshotMotion&) = default;
};

}  // namespace quorvane
