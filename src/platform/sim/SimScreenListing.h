#pragma once

#include <utility>
#include <vector>

#include "platform/ScreenListing.h"

namespace quorvane {

// The screens a test sets, returned as set (primary first, in the test's order).
class SimScreenListing final : public ScreenListing {
public:
    SimScreenListing() = default;
    explicit SimScreenListing(std::vector<PlatformScreen> screens) : screens_(std::move(screens)) {}

    std::vector<PlatformScreen> screens() override { return screens_; }

    void setScreens(std::vector<PlatformScreen> screens) { screens_ = std::move(screens); }

private:
    std::vector<PlatformScreen> screens_;
};

}  // namespace quorvane
