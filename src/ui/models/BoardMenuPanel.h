#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "async/TimerScheduling.h"
#include "platform/Geometry.h"
#include "ui/models/BoardMotion.h"
#include "ui/models/BoardNotchShape.h"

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

    // Shows the window grown out of the top centre, without taking the keyboard: `animated`, its shape
    // opens from the notch over 0.56 s; else it fades in over 0.16 s already in its notch shape.
    virtual void revealFromNotch(const BoardNotchShape& shape, bool animated) = 0;
    // The notch shape on screen now (mid-reveal, the shape reached so far); none without one.
    virtual std::optional<BoardPath> notchShapeOnScreen() const = 0;
    // Shrinks the shape into the notch and fades it out over 0.44 s; the window stays until closed.
    virtual void retractIntoNotch(const BoardNotchRetract& retract) = 0;
    // Back to the plain rounded panel, without the black joint to the notch.
    virtual void clearNotchShape() = 0;
};

// The panel that carries the board: its presentation, its dismissal and the close that follows. A
// dismissal takes the window off the screen at once, but the panel stays dismissing for the fade's
// time (0.26 s, 0.14 s with reduced motion) so that a toggle in that time presents it again instead of
// building a new board; only a dismissal that is still current when that time ends closes the window.
// Main thread.
class BoardMenuPanel {
public:
    static constexpr double presentationLift = 10;
    static constexpr std::chrono::milliseconds retractTime{440};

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

    // Presents the panel (again), from wherever a dismissal had brought it, as a plain rounded panel.
    void resetNotchShape(bool makeKey);
    // Presents the panel grown out of the top centre of its display (`notchWidth` wide, `topInset` the
    // reserved panel's height, at most 16, both in points; the display draws a point as `scale` pixels).
    // `animated` false takes the reduced-motion fade; the dismissal of a panel in its notch shape then
    // fades plainly too.
    void revealFromNotch(double notchWidth, double topInset, double scale, bool animated);
    bool hasNotchShape() const { return notchShape_.has_value(); }
    void dismiss();
    // Escape: a popover of the board closes first (the toolkit handles it); else the board goes.
    void cancelOperation();

    // Told once, just before the real close.
    std::function<void(BoardMenuPanel&)> onWillClose;

private:
    void closeNow();
    // The real close after `delay`, unless the panel is presented again meanwhile.
    void scheduleClose(Duration delay, std::int64_t generation);

    std::unique_ptr<BoardPanelWindowing> window_;
    bool isPlacementOnly_ = false;
    TimerScheduling& timers_;
    Executor& main_;
    std::function<bool()> reduceMotion_;
    bool isDismissing_ = false;
    bool closed_ = false;
    std::optional<Rect> presentedFrame_;
    std::int64_t presentationGeneration_ = 0;
    std::optional<BoardNotchShape> notchShape_;
    bool notchAnimated_ = false;
    TimerToken pendingClose_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane
