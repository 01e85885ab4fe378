#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "async/UniqueFunction.h"

namespace quorvane {
namespace detail {

struct SlotBase {
    bool connected = true;
};

}  // namespace detail

// Keeps a callback connected to a signal; destroying it (or `disconnect`) disconnects. It may outlive
// the signal. Main thread only.
class Connection {
public:
    Connection() noexcept = default;
    explicit Connection(std::weak_ptr<detail::SlotBase> slot) noexcept : slot_(std::move(slot)) {}
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() noexcept {
        if (auto slot = std::exchange(slot_, {}).lock()) slot->connected = false;
    }

private:
    std::weak_ptr<detail::SlotBase> slot_;
};

// Calls its connected callbacks in connection order. Main thread only: it takes no lock.
//
// Callbacks may connect, disconnect (themselves or others) or even destroy the signal while it emits:
// a callback disconnected during an emission is not called after that; one connected during an
// emission is first called by the next one.
template <class... Args>
class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(UniqueFunction<void(Args...)> callback) {
        prune(*state_);
        auto slot = std::make_shared<Slot>(std::move(callback));
        state_->slots.push_back(slot);
        return Connection(slot);
    }

    template <class... A>
    void emit(A&&... args) {
        // The copies keep the slots, and the state, alive whatever the callbacks do.
        std::shared_ptr<State> state = state_;
        std::vector<std::shared_ptr<Slot>> slots = state->slots;
        for (const auto& slot : slots) {
            if (slot->connected) slot->callback(args...);
        }
        prune(*state);
    }

private:
    struct Slot : detail::SlotBase {
        explicit Slot(UniqueFunction<void(Args...)> callback) : callback(std::move(callback)) {}
        UniqueFunction<void(Args...)> callback;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };

    static void prune(State& state) {
        std::erase_if(state.slots, [](const auto& slot) { return !slot->connected; });
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
