#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "platform/linux/ApplicationInstance.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// A second launch finds the data folder locked by this process, which never serves the application's
// name: how its wait for the running instance ends.
namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto [outcome, lock] = SingleInstanceLock::acquire(folder());
        ASSERT_EQ(outcome, SingleInstanceLock::Outcome::acquired);
        lock_ = std::move(lock);
    }
    void TearDown() override { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    std::filesystem::path folder() const { return temporary_.path() / "data"; }

    testing::TemporaryFolder temporary_;
    std::optional<SingleInstanceLock> lock_;
};

// With nobody owning the name, the wait ends at its limit, not before, and reports that.
TEST_F(HandOverTest, ANameNeverServedEndsTheWaitAtItsLimit) {
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const auto start = Clock::now();
    const HandOver handOver = handOverToRunningInstance(folder(), 300ms);
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(handOver.outcome, ActivationOutcome::notServed);
    EXPECT_FALSE(handOver.lock);
}

// Without a session bus, or when the bus goes during the wait, the wait ends then with its own outcome and
// the system's words, long before its limit.
TEST_F(HandOverTest, ABusThatIsMissingOrGoesEndsTheWaitAtOnce) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    HandOver handOver = handOverToRunningInstance(folder(), 600s);
    EXPECT_EQ(handOver.outcome, ActivationOutcome::noBus);
    EXPECT_FALSE(handOver.detail.empty());

    auto bus = std::make_unique<testing::PrivateBus>();
    ASSERT_FALSE(bus->address().empty()) << "dbus-daemon is missing";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    auto waiting = std::async(std::launch::async, [&] { return handOverToRunningInstance(folder(), 600s); });
    EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);
    bus.reset();
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready) << "still waiting after the bus went";
    EXPECT_EQ(waiting.get().outcome, ActivationOutcome::noBus);
}

// A holder that ends while it is waited for frees the lock: the launch takes it and starts.
TEST_F(HandOverTest, ALockFreedDuringTheWaitIsTaken) {
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    auto waiting = std::async(std::launch::async, [&] { return handOverToRunningInstance(folder(), 600s); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    lock_.reset();
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(waiting.get().lock);
}

}  // namespace
}  // namespace quorvane
