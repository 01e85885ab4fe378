/*
 * Tests two notification types: a value holder that tells subscribers about changes, and a signal
 * that calls connected callbacks. Both record calls in a log or counter that is compared with the
 * exact expected sequence. The signal tests alter the connections, or destroy the signal itself,
 * from within a running emission.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Observable.h"
#include "async/Signal.h"

namespace quorvane {
namespace {

TEST(Observable, SetNotifiesOnlyOnARealChangeAndModifyAlwaysNotifies) {
    Observable<std::vector<int>> numbers;
    std::vector<std::vector<int>> seen;
    auto connection = numbers.subscribe([&](const std::vector<int>& value) { seen.push_back(value); });

    // Equal to the initial empty vector, so nobody is notified.
    numbers.set({});
    numbers.set({1, 2});
    numbers.set({1, 2});
    numbers.modify([](std::vector<int>& value) { value.push_back(3); });
    // Changes nothing yet still notifies, which is why {1, 2, 3} is expected twice.
    numbers.modify([](std::vector<int>&) {});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2}, {1, 2, 3}, {1, 2, 3}}));
    EXPECT_EQ(numbers.get(), (std::vector<int>{1, 2, 3}));

    connection.disconnect();
    numbers.set({4});
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Signal, CallbacksMayDisconnectThemselvesOrOthersWhileItEmits) {
    Signal<int> signal;
    std::vector<std::string> log;
    Connection first;
    Connection second;
    Connection third;
    Connection added;
    first = signal.connect([&](int value) {
        log.push_back("first " + std::to_string(value));
        first.disconnect();
        third.disconnect();
        // Connected during emit(1), so it is first called by emit(2); third, disconnected before
        // its turn, is never called.
        added = signal.connect([&](int later) { log.push_back("added " + std::to_string(later)); });
    });
    second = signal.connect([&](int value) { log.push_back("second " + std::to_string(value)); });
    third = signal.connect([&](int value) { log.push_back("third " + std::to_string(value)); });

    signal.emit(1);
    signal.emit(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first 1", "second 1", "second 2", "added 2"}));
}

TEST(Signal, ConnectionsEndWithTheirScopeAndMayOutliveTheSignal) {
    auto signal = std::make_unique<Signal<>>();
    int calls = 0;
    {
        auto scoped = signal->connect([&] { ++calls; });
    }
    Connection outliving = signal->connect([&] { ++calls; });
    Connection destroyer = signal->connect([&] { signal.reset(); });
    Connection afterDestroyer = signal->connect([&] { ++calls; });

    signal->emit();  // the third callback destroys the signal in the middle of its emission
    // The scoped connection ended before the emission. The callbacks before and after the
    // destroyer each count once, so the emission finishes without its signal.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(signal, nullptr);
    outliving.disconnect();
}

}  // namespace
}  // namespace quorvane
