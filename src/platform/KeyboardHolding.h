#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane {

// Holds the keyboard for a short moment, such as the part of a project switch in which windows come back
// and the focus moves: what the user types meanwhile is kept and handed on, in order, to the window that
// has the focus when the hold ends. A hold ends by itself, whatever its caller does: one that a project
// shortcut began and no caller joined `unjoinedHold` after it began (the shortcut started no switch), any
// other `longestHold` after it began (a switch on a busy machine takes two seconds). One the system cannot
// take (another program holds the keyboard) is no hold. Main thread.
class KeyboardHolding {
public:
    static constexpr std::chrono::milliseconds unjoinedHold{1000};
    static constexpr std::chrono::milliseconds longestHold{3000};

    virtual ~KeyboardHolding() = default;

    // Joins the hold that runs (one a project shortcut began as it was pressed), or begins one. Returns the
    // hold's number for `release`; 0 when there can be none.
    virtual std::uint64_t hold() = 0;

    // Ends hold `number` if it still runs: the keys typed during it go to the focused window.
    virtual void release(std::uint64_t number) = 0;

    // The window (its window number) that the keys of hold `number` are meant for. Should the hold end by
    // itself before it is released, the keys go to that window where it can take them, else to the window
    // that had the focus as the hold began: never to one that has the focus for a moment on the way.
    virtual void aim(std::uint64_t number, std::uint32_t windowNumber) = 0;
};

}  // namespace quorvane
