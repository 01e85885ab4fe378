#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "async/Clocks.h"
#include "platform/AXError.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityValue.h"

namespace quorvane {

enum class SimCallKind {
    copyAttribute,
    copyAttributes,
    isAttributeSettable,
    setAttribute,
    performAction,
    pid,
    windowNumber,
    setMessagingTimeout,
    createObserver,
    addNotification,
    removeNotification,
};

// One accessibility call as the simulated desktop received it.
struct SimCallRecord {
    std::uint64_t sequence = 0;  // 1 for the first call, in order of arrival
    UptimeInstant at{};          // virtual time of arrival
    SimCallKind kind = SimCallKind::copyAttribute;
    AccessibilityElement element{};             // the application element for observer creation
    std::vector<std::string> names{};           // the attribute(s), action or notification
    std::optional<AccessibilityValue> value{};  // what a write wrote
    std::optional<AXError> result{};            // absent while the call is still held

    friend bool operator==(const SimCallRecord&, const SimCallRecord&) = default;
};

// Selects calls; every field that is set must match.
struct SimCallMatcher {
    std::optional<SimCallKind> kind{};
    std::optional<std::string> name{};  // one of the call's names
    std::optional<AccessibilityElement> element{};
    std::optional<std::int32_t> pid{};  // the application element or any window of this process

    // `ownerPid` is the process of the call's element, when it has one.
    bool matches(const SimCallRecord& call, std::optional<std::int32_t> ownerPid) const;
};

// Holds matching calls on their calling threads until the test releases them. Copies share the hold.
class SimHang {
public:
    SimHang();

    // Lets every held call, and every later matching one, go on.
    void release();
    bool isReleased() const;

    // Blocks the test's thread until at least `count` calls have been held in all (not real time: it waits
    // for the other threads to arrive).
    void waitUntilHeld(int count = 1) const;
    int heldCount() const;

    // Called by the desktop on the calling thread.
    void hold() const;

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        bool released = false;
        int held = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace quorvane
