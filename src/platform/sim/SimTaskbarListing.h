#pragma once

#include <cstdint>
#include <map>

#include "platform/TaskbarListing.h"

namespace quorvane {

// Keeps, per window, whether it was last asked to be listed.
class SimTaskbarListing final : public TaskbarListing {
public:
    void prepareListing(std::uint64_t window, bool listed) override { listedByWindow[window] = listed; }
    void changeListing(std::uint64_t window, bool listed) override { listedByWindow[window] = listed; }

    std::map<std::uint64_t, bool> listedByWindow;
};

}  // namespace quorvane
