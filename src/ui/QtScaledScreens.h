#pragma once

#include "platform/ScreenListing.h"

namespace quorvane {

// The platform's screens with the scale the toolkit draws them at: the device pixel ratio Qt reports for
// each screen (1.5 at 144 dpi, 2 at 192), how many X pixels one point of the design takes there.
class QtScaledScreens final : public ScreenListing {
public:
    explicit QtScaledScreens(ScreenListing& screens) : screens_(screens) {}

    std::vector<PlatformScreen> screens() override;

private:
    ScreenListing& screens_;
};

}  // namespace quorvane
