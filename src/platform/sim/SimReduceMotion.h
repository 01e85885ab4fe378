#pragma once

#include "platform/ReduceMotionReading.h"

namespace quorvane {

// The reduce-motion setting a test sets; off at first.
class SimReduceMotion final : public ReduceMotionReading {
public:
    bool reduceMotion() override { return reduceMotion_; }

    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

private:
    bool reduceMotion_ = false;
};

}  // namespace quorvane
