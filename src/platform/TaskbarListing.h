#pragma once

#include <cstdint>

namespace quorvane {

// Whether one of the program's own windows has an entry in the taskbar and the pager. Main thread;
// `window` is our window's native window. A window that has gone is ignored.
class TaskbarListing {
public:
    virtual ~TaskbarListing() = default;

    // Just before the window is shown: the state it is mapped with.
    virtual void prepareListing(std::uint64_t window, bool listed) = 0;
    // While it is shown: asks the window manager to list it or not.
    virtual void changeListing(std::uint64_t window, bool listed) = 0;
};

}  // namespace quorvane
