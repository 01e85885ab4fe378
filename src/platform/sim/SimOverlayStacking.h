/*
 * Appends each restack call to `orders`, oldest first, for a test to read back; nothing is
 * stacked.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/OverlayStacking.h"

namespace quorvane {

// Records every order it is given.
class SimOverlayStacking final : public OverlayStacking {
public:
    struct Order {
        std::uint64_t overlay = 0;
        std::uint32_t relativeTo = 0;
        bool above = false;

        // Compares all three fields, so a test can match a whole order such as `{7, 3, true}`,
        // overlay 7 above 3.
        friend bool operator==(const Order&, const Order&) = default;
    };

    void restack(std::uint64_t overlay, std::uint32_t relativeTo, bool above) override {
        orders.push_back({overlay, relativeTo, above});
    }

    std::vector<Order> orders;
};

}  // namespace quorvane
