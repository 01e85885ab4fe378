#pragma once

#include <memory>
#include <mutex>

#include "platform/PointerLocating.h"

namespace quorvane {

class X11DesktopState;

// The pointer position on the root window, relative to the primary display.
class SystemPointer final : public PointerLocating {
public:
    explicit SystemPointer(std::shared_ptr<X11DesktopState> state);

    // The last position read when the server does not answer in time.
    Point pointerLocation() override;

private:
    std::shared_ptr<X11DesktopState> state_;
    std::mutex mutex_;
    Point last_{};
};

}  // namespace quorvane
