#pragma once

#include <functional>

#include "async/Task.h"
#include "model/ShortcutChord.h"
#include "platform/Expected.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"

namespace quorvane {

// What a press of a registered shortcut runs, on the main thread.
using GlobalShortcutHandler = std::function<Task<void>()>;
// A live registration that the system took away (a keyboard change left its key without a grab), and why;
// the token is dead when it runs.
using GlobalShortcutLossHandler = std::function<void(const GlobalShortcutRegistrationToken& token,
                                                     GlobalShortcutRegistrationFailure failure)>;

// System-wide hot keys for chords. Main thread only.
class GlobalShortcutRegistering {
public:
    virtual ~GlobalShortcutRegistering() = default;

    // Makes the chord a live hot key whose every press runs `handler` until the token is unregistered.
    virtual Expected<GlobalShortcutRegistrationToken, GlobalShortcutRegistrationFailure> registerShortcut(
        const ShortcutChord& chord, GlobalShortcutHandler handler) = 0;

    // Removes the registration; an unknown token does nothing. Never fails toward the caller.
    virtual void unregister(const GlobalShortcutRegistrationToken& token) = 0;

    // Runs `handler`, on the main thread, for every registration the system takes away later.
    virtual void setLossHandler(GlobalShortcutLossHandler handler) = 0;
};

}  // namespace quorvane
