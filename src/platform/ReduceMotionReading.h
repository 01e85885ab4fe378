#pragma once

namespace quorvane {

// Whether the user asked the desktop to reduce motion: moves are then shown as plain jumps.
class ReduceMotionReading {
public:
    virtual ~ReduceMotionReading() = default;

    // Main thread; cheap (the setting is cached and followed). False when the desktop does not say.
    virtual bool reduceMotion() = 0;
};

}  // namespace quorvane
