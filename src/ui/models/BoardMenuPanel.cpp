/*
 * Runs one board window from presentation, plain or grown from the notch, through dismissal to its
 * final close. Presenting and dismissing both raise the generation counter, and the delayed close
 * carries the number it was scheduled with, so a close overtaken by a new presentation does
 * nothing. The timer callback also holds a weak reference to a liveness flag, which keeps it off a
 * destroyed panel.
 */
#include "ui/models/BoardMenuPanel.h"

#include <chrono>

namespace quorvane {

BoardMenuPanel::BoardMenuPanel(std::unique_ptr<BoardPanelWindowing> window, bool isPlacementOnly,
                               TimerScheduling& timers, Executor& main, std::function<bool()> reduceMotion)
    : window_(std::move(window)),
      isPlacementOnly_(isPlacementOnly),
      timers_(timers),
      main_(main),
      reduceMotion_(std::move(reduceMotion)) {}

BoardMenuPanel::~BoardMenuPanel() {
    *alive_ = false;
    pendingClose_.cancel();
}

void BoardMenuPanel::resetNotchShape(bool makeKey) {
    // A close whose callback still runs after the cancel finds a newer generation and leaves the
    // window open.
    ++presentationGeneration_;
    isDismissing_ = false;
    pendingClose_.cancel();
    window_->setIgnoresMouseEvents(false);
    if (notchShape_) {
        notchShape_.reset();
        window_->clearNotchShape();
    }
    // The remembered target wins over the window's own frame, which may be partway through a move;
    // the first call has none yet.
    const Rect target = presentedFrame_.value_or(window_->frame());
    presentedFrame_ = target;
    const bool reduce = reduceMotion_ && reduceMotion_();
    BoardPanelPresentation presentation{window_->frame(), 1, target, {}, makeKey};
    if (!window_->isVisible()) {
        presentation.startAlpha = 0;
        // Y grows downwards, so a board bound for y 100 starts at y 90.
        presentation.startFrame = target;
        // A new board drops into place from a little higher.
        if (!reduce) presentation.startFrame.origin.y -= presentationLift;
    }
    const double seconds = !makeKey ? 0.12 : (reduce ? 0.16 : 0.36);
    presentation.animation = BoardAnimation::easeOut(seconds);
    window_->present(presentation);
}

void BoardMenuPanel::revealFromNotch(double notchWidth, double topInset, double scale, bool animated) {
    ++presentationGeneration_;
    isDismissing_ = false;
    pendingClose_.cancel();
    const Rect frame = window_->frame();
    presentedFrame_ = frame;
    // The shape is drawn in the window's own points.
    notchShape_ = boardNotchShape(notchWidth, topInset, frame.size.width / scale, frame.size.height / scale);
    notchAnimated_ = animated;
    window_->revealFromNotch(*notchShape_, animated);
}

void BoardMenuPanel::dismiss() {
    if (closed_) return;
    // A plain dismissal also leaves the window hidden, so the flag must be tested too; without it
    // a second call would close at once and cut the delay short.
    if (!window_->isVisible() && !isDismissing_) {
        ++presentationGeneration_;
        isDismissing_ = false;
        closeNow();
        return;
    }
    if (isDismissing_) return;
    isDismissing_ = true;
    window_->setIgnoresMouseEvents(true);
    const std::int64_t generation = ++presentationGeneration_;
    const bool reduce = reduceMotion_ && reduceMotion_();
    if (notchShape_ && notchAnimated_ && !reduce) {
        // Shrinks back into the notch from the shape on screen, a reveal in flight caught where it is.
        const auto onScreen = window_->notchShapeOnScreen();
        window_->retractIntoNotch(
            boardNotchRetract(onScreen.value_or(notchShape_->collapsed), notchShape_->collapsed));
        scheduleClose(retractTime, generation);
        return;
    }
    window_->hide();
    scheduleClose(std::chrono::milliseconds(reduce ? 140 : 260), generation);
}

void BoardMenuPanel::scheduleClose(Duration delay, std::int64_t generation) {
    pendingClose_ =
        timers_.scheduleAfter(delay, main_, [this, alive = std::weak_ptr<bool>(alive_), generation] {
            if (!alive.lock()) return;
            if (isDismissing_ && presentationGeneration_ == generation) closeNow();
        });
}

void BoardMenuPanel::cancelOperation() {
    if (window_->hasVisibleChildPopup()) return;
    dismiss();
}

void BoardMenuPanel::closeNow() {
    if (closed_) return;
    // Set before the window closes, so a dismissal arriving from within that call returns early.
    closed_ = true;
    window_->closeWindow();
    // Last: the owner may drop this panel while it is told.
    if (onWillClose) onWillClose(*this);
}

}  // namespace quorvane
