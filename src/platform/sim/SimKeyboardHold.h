#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/KeyboardHolding.h"

namespace quorvane {

// The simulated desktop's keyboard hold. The test is the user (`type`): a key typed outside a hold goes
// at once to the process with the focus, one typed during a hold to the process with the focus when the
// hold ends, in order. A hold ends by itself on the timers: one a shortcut began (`pressShortcut`) and
// nobody joined `unjoinedHold` after it began, any other `longestHold` after it began; its keys then go to
// the process of the window it was aimed at, when `windowProcess` knows one. Main thread.
class SimKeyboardHold final : public KeyboardHolding {
public:
    // `focused`: the process a key goes to now, if any.
    SimKeyboardHold(MainExecutor& executor, TimerScheduling& timers,
                    std::function<std::optional<std::int32_t>()> focused,
                    std::function<std::optional<std::int32_t>(std::uint32_t)> windowProcess = {});

    std::uint64_t hold() override;
    void release(std::uint64_t number) override;
    void aim(std::uint64_t number, std::uint32_t windowNumber) override;

    // --- the world ---

    void type(const std::string& keys);
    // A project shortcut's press begins a hold, as it does on X, unless one runs.
    void pressShortcut();

    // --- reading ---

    bool holding() const { return holding_; }
    int holdCount() const { return holdCount_; }
    // What each process received, in order; keys typed while no process had the focus under -1.
    const std::map<std::int32_t, std::string>& received() const { return received_; }

private:
    std::uint64_t begin();
    // Hold `number` ran out: its keys go to the window it was aimed at, where there is one.
    void runOut(std::uint64_t number);
    void deliver(const std::string& keys, std::optional<std::int32_t> process = std::nullopt);

    MainExecutor& executor_;
    TimerScheduling& timers_;
    std::function<std::optional<std::int32_t>()> focused_;
    std::function<std::optional<std::int32_t>(std::uint32_t)> windowProcess_;
    std::optional<std::uint32_t> aim_;
    bool holding_ = false;
    std::uint64_t number_ = 0;
    int holdCount_ = 0;
    std::string held_;
    TimerToken limit_;
    TimerToken unjoinedLimit_;
    std::map<std::int32_t, std::string> received_;
};

}  // namespace quorvane
