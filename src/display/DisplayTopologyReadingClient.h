#pragma once

#include "display/DisplayTopology.h"

namespace quorvane {

// Reads the displays online now.
class DisplayTopologyReadingClient {
public:
    virtual ~DisplayTopologyReadingClient() = default;

    // Main thread. Never fails: problems are reported as issues inside the reading.
    virtual DisplayTopologyReading readTopology() = 0;
};

}  // namespace quorvane
