#pragma once

#include "platform/Geometry.h"

namespace quorvane {

class PointerLocating {
public:
    virtual ~PointerLocating() = default;

    // Where the pointer is now, in global top-left coordinates. Any thread.
    virtual Point pointerLocation() = 0;
};

}  // namespace quorvane
