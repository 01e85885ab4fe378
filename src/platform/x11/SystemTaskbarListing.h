#pragma once

#include <memory>

#include "platform/TaskbarListing.h"

namespace quorvane {

class X11DesktopState;

// Our windows' _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. Before a window is mapped its
// _NET_WM_STATE is written (and the write awaited, so that the toolkit, which merges its own states into
// the property as it maps the window on another connection, finds it); once it is mapped the window
// manager owns the property and is asked through _NET_WM_STATE client messages.
class SystemTaskbarListing final : public TaskbarListing {
public:
    explicit SystemTaskbarListing(std::shared_ptr<X11DesktopState> state);

    void prepareListing(std::uint64_t window, bool listed) override;
    void changeListing(std::uint64_t window, bool listed) override;

private:
    std::shared_ptr<X11DesktopState> state_;
};

}  // namespace quorvane
