#pragma once

#include <functional>

#include "ui/models/BoardInputMonitoring.h"

namespace quorvane {

// Hands the open board's events, as the panel window sees them, to the presenter.
class QtBoardInput final : public BoardInputMonitoring {
public:
    void install(std::function<bool(const BoardInputEvent&)> handler) override {
        handler_ = std::move(handler);
    }
    void remove() override { handler_ = nullptr; }

    // True when the presenter consumed the event.
    bool dispatch(const BoardInputEvent& event) const { return handler_ && handler_(event); }

private:
    std::function<bool(const BoardInputEvent&)> handler_;
};

}  // namespace quorvane
