/*
 * Takes a snapshot of the visible windows under the shared state's mutex: it filters the stacking
 * order, copies what is left into plain entries and orders those by layer.
 */
#include "platform/sim/SimWindowList.h"

#include <algorithm>

#include "platform/sim/SimDesktopState.h"

namespace quorvane {

SimWindowList::SimWindowList(std::shared_ptr<SimDesktopState> state) : state_(std::move(state)) {}

DesktopRead<std::vector<WindowListEntry>> SimWindowList::onScreenWindows() {
    const std::lock_guard lock(state_->mutex);
    if (const auto failure = state_->takeDesktopReadFailure()) return Unexpected{*failure};
    std::vector<WindowListEntry> entries;
    for (const auto token : state_->stacking) {
        const SimDesktopState::Window& window = state_->windows.at(token);
        const SimDesktopState::Application* owner = state_->application(window.pid);
        if (owner == nullptr || owner->properties.hidden || window.properties.minimized ||
            !state_->isOnCurrentSpace(window)) {
            continue;
        }
        entries.push_back({window.number, window.pid, window.properties.layer, window.properties.frame,
                           window.properties.alpha});
    }
    // The sort has to be stable: windows of equal layer keep their stacking order, so layers 0,
    // 20, 0 come out as 20, 0, 0 with the two zeros as they were.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WindowListEntry& a, const WindowListEntry& b) { return a.layer > b.layer; });
    return entries;
}

}  // namespace quorvane
