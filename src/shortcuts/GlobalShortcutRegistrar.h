#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "async/Executor.h"
#include "platform/HotKeyGrabbing.h"
#include "platform/UuidGenerating.h"
#include "shortcuts/GlobalShortcutRegistering.h"

namespace quorvane {

// The modifier bits a hot key is grabbed with: command, option, control and shift; the function bit has
// no counterpart and is dropped.
std::uint8_t hotKeyModifiers(ShortcutModifiers modifiers);

// Registers chords as system-wide hot keys through the platform's grabs and runs each press's handler in
// a task of its own on the main executor. Every registration attempt that reaches the platform takes a
// new id (never reused within a run), so a late press finds its own registration or none. Main thread
// only; releasing it ungrabs every live registration.
class GlobalShortcutRegistrar final : public GlobalShortcutRegistering {
public:
    GlobalShortcutRegistrar(HotKeyGrabbing& grabber, MainExecutor& executor, UuidGenerating& uuids);
    ~GlobalShortcutRegistrar() override;
    GlobalShortcutRegistrar(const GlobalShortcutRegistrar&) = delete;
    GlobalShortcutRegistrar& operator=(const GlobalShortcutRegistrar&) = delete;

    Expected<GlobalShortcutRegistrationToken, GlobalShortcutRegistrationFailure> registerShortcut(
        const ShortcutChord& chord, GlobalShortcutHandler handler) override;
    void unregister(const GlobalShortcutRegistrationToken& token) override;
    void setLossHandler(GlobalShortcutLossHandler handler) override;

    // How many registrations are live.
    std::size_t liveCount() const;

private:
    struct State {
        std::unordered_map<GlobalShortcutRegistrationToken, std::uint32_t> idsByToken;
        std::map<std::uint32_t, GlobalShortcutHandler> handlersByID;
        GlobalShortcutLossHandler onLoss;
    };

    // A grab the platform lost: the registration is forgotten, its grab released, and the owner told.
    void grabLost(std::uint32_t id, HotKeyGrabFailure failure);

    // Starts the platform's presses once; later calls give the first call's status.
    std::int32_t installHandler();
    static Task<void> dispatch(std::shared_ptr<State> state, std::uint32_t id);

    HotKeyGrabbing& grabber_;
    MainExecutor& executor_;
    UuidGenerating& uuids_;
    std::optional<std::int32_t> handlerStatus_;
    std::uint32_t nextHotKeyID_ = 1;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
