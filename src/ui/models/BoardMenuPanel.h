#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "async/TimerScheduling.h"
#include "platform/Geometry.h"
#include "ui/models/BoardMotion.h"

namespace quorvane {

// One presentation of the panel window: it starts at `startFrame` and `startAlpha` and moves to `frame`
// at alpha 1 over `animation`. Frames are in global top-left space.
struct BoardPanelPresentation {
    Rect startFrame;
    double startAlpha = 0;
    Rect frame;
    BoardAnimation animation;
    // Takes the keyboard (the panel becomes the key window).
    bool makeKey = true;

    friend bool operator==(const BoardPanelPresentation&, const BoardPanelPresentation&) = default;
};

// The board's panel window as the toolkit shows it. Main thread.
class BoardPanelWindowing {
public:
    virtual ~BoardPanelWindowing() = default;

    virtual bool isVisible() const = 0;
    virtual Rect frame() const = 0;
    virtual void present(const BoardPanelPresentation& presentation) = 0;
    // Takes the window off the screen at once; it can be presented again.
    virtual void hide() = 0;
    // The real close: the window is gone for good.
    virtual void closeWindow() = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // A popover or menu of the board is open over the panel.
    virtual bool hasVisibleChildPopup() const = 0;
};

// The panel that carries the board: its presentation, its dismissal and the close that follows. A
// dismissal takes the window off the screen at once, but the panel stays dismissing for the fade's
// time (0.26 s, 0.14 s with reduced motion) so that a toggle in that time presents it again instead of
// building a new board; only a dismissal that is still current when that time ends closes the window.
// Main thread.
class BoardMenuPanel {
public:
    static constexpr double presentationLift = 10;

    BoardMenuPanel(std::unique_ptr<BoardPanelWindowing> window, bool isPlacementOnly, TimerScheduling& timers,
                   Executor& main, std::function<bool()> reduceMotion);
    ~BoardMenuPanel();
    BoardMenuPanel(const BoardMenuPanel&) = delete;
    BoardMenuPanel& operator=(const BoardMenuPanel&) = delete;

    bool isDismissing() const { return isDismissing_; }
    const std::optional<Rect>& presentedFrame() const { return presentedFrame_; }
    std::int64_t presentationGeneration() const { return presentationGeneration_; }
    bool isPlacementOnly() const { return isPlacementOnly_; }
    bool isVisible() const { return window_->isVisible(); }
    BoardPanelWindowing& window() const { return *window_; }

    // Presents the panel (again), from wherever a dismissal had brought it.
    void resetNotchShape(bool makeKey);
    void dismiss();
    // Escape: a popover of the board closes first (the toolkit handles it); else the board goes.
    void cancelOperation();

    // Told once, just before the real close.
    std::function<void(BoardMenuPanel&)> onWillClose;

private:
    void closeNow();

    std::unique_ptr<BoardPanelWindowing> window_;
    bool isPlacementOnly_ = false;
    TimerScheduling& timers_;
    Executor& main_;
    std::function<bool()> reduceMotion_;
    bool isDismissing_ = false;
    bool closed_ = false;
    std::optional<Rect> presentedFrame_;
    std::int64_t presentationGeneration_ = 0;
    TimerToken pendingClose_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane
