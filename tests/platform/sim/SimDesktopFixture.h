/*
 * Gives tests of the simulated desktop a hand-driven executor, a virtual clock and a list of
 * observer deliveries. Posted work runs when a test drains main, directly or through advance.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimDesktop.h"

namespace quorvane {

class SimDesktopTest : public ::testing::Test {
protected:
    using Delivery = std::pair<AccessibilityElement, std::string>;

    // Moves virtual time and runs what fell due.
    void advance(Duration delta) {
        clock.advance(delta);
        main.runUntilIdle();
    }

    // An observer of the process that records every delivery in `deliveries`.
    std::unique_ptr<AccessibilityObserver> observe(std::int32_t pid) {
        auto created =
            ax.createObserver(pid, [this](const AccessibilityElement& element, std::string_view name) {
                // The name arrives as a view, so it is copied into a string that stays valid after
                // the callback returns.
                deliveries.emplace_back(element, std::string(name));
            });
        EXPECT_EQ(created.error, AXError::success);
        return std::move(created.observer);
    }

    ManualExecutor main;
    VirtualClock clock;
    // Declared after the executor and clock it is built from, and before ax, which binds to its
    // accessibility client.
    SimDesktop desktop{main, clock};
    AccessibilityClient& ax = desktop.accessibility();
    std::vector<Delivery> deliveries;
};

}  // namespace quorvane
