#pragma once

#include <memory>

#include "platform/PointerLocating.h"

namespace quorvane {

class SimDesktopState;

// Where the test put the pointer (SimDesktop::setPointerLocation).
class SimPointer final : public PointerLocating {
public:
    explicit SimPointer(std::shared_ptr<SimDesktopState> state);

    Point pointerLocation() override;

private:
    std::shared_ptr<SimDesktopState> state_;
};

}  // namespace quorvane
