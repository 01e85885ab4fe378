#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "async/Executor.h"
#include "platform/HotKeyGrabbing.h"

namespace quorvane {

// One live grab of the simulated desktop.
struct SimHotKeyGrab {
    std::uint32_t id = 0;
    std::uint32_t keyCode = 0;
    std::uint8_t modifiers = 0;

    friend bool operator==(const SimHotKeyGrab&, const SimHotKeyGrab&) = default;
};

// The simulated desktop's hot keys. The test is the user (`press`) and the other applications
// (`holdElsewhere`); presses of live grabs reach the handler as jobs on the main executor, other presses
// go to the focused application (`unclaimedPresses`). Thread safe.
class SimHotKeys final : public HotKeyGrabbing {
public:
    explicit SimHotKeys(MainExecutor& executor);

    std::int32_t start(PressHandler onPress) override;
    std::optional<HotKeyGrabFailure> grab(std::uint32_t id, std::uint32_t keyCode,
                                          std::uint8_t modifiers) override;
    std::int32_t ungrab(std::uint32_t id) override;
    void setLossHandler(LossHandler onLoss) override;

    // --- the world ---

    // The user presses the key with these modifier bits (bits outside hotkey::all are ignored, as the
    // function key is); true when a grab took it.
    bool press(std::uint32_t keyCode, std::uint8_t modifiers);
    // Another application holds the chord, or lets it go.
    void holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers);
    void releaseElsewhere(std::uint32_t keyCode, std::uint8_t modifiers);
    // The keyboard changes and the key at `keyCode` cannot be grabbed again: every live grab of it takes
    // no presses any more and is reported lost with `failure`.
    void loseGrabs(std::uint32_t keyCode, HotKeyGrabFailure failure);
    // The next start fails with `status`.
    void failStart(std::int32_t status);
    // The next `times` grabs fail with failed(code); the next ungrabs report `status`.
    void failGrabs(std::int32_t code, int times = 1);
    void failUngrabs(std::int32_t status, int times = 1);

    // --- reading ---

    std::vector<SimHotKeyGrab> grabs() const;
    int startCount() const;
    int grabCount() const;  // grab calls, failed ones included
    int unclaimedPresses() const;

private:
    struct State {
        std::mutex mutex;
        int startCount = 0;
        std::optional<std::int32_t> startStatus;
        std::int32_t nextStartFailure = 0;
        PressHandler handler;
        LossHandler lossHandler;
        std::map<std::uint32_t, SimHotKeyGrab> grabs;
        std::set<std::uint32_t> lost;  // held, but taking no presses
        std::set<std::pair<std::uint32_t, std::uint8_t>> heldElsewhere;
        std::int32_t grabFailure = 0;
        int grabFailures = 0;
        std::int32_t ungrabFailure = 0;
        int ungrabFailures = 0;
        int grabCount = 0;
        int unclaimedPresses = 0;
    };

    MainExecutor& executor_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
