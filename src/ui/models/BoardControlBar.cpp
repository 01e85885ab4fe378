#include "ui/models/BoardControlBar.h"

#include "async/Executor.h"

namespace quorvane {

BoardPauseControl boardPauseControl(bool isPaused) {
    if (isPaused) return {"Resume", "Resume window management"};
    return {"Pause", "Pause window management"};
}

BoardThemeToggle boardThemeToggle(bool isDarkAppearance) {
    if (isDarkAppearance) return {"Switch to light theme", true, false};
    return {"Switch to dark theme", false, true};
}

BoardArrangementFeedback::BoardArrangementFeedback(const Observable<std::optional<Uuid>>& reapplySuccessID,
                                                   Observable<std::optional<Uuid>>& feedbackID,
                                                   MainExecutor& main, TimerScheduling& timers)
    : feedbackID_(feedbackID), main_(main), timers_(timers) {
    // Only changes after the control appeared count, not the value it finds.
    connection_ = const_cast<Observable<std::optional<Uuid>>&>(reapplySuccessID)
                      .subscribe([this](const std::optional<Uuid>& id) {
                          if (id) show(*id);
                      });
}

BoardArrangementFeedback::~BoardArrangementFeedback() {
    *alive_ = false;
    timer_.cancel();
    feedbackID_.set(std::nullopt);
}

void BoardArrangementFeedback::show(const Uuid& id) {
    timer_.cancel();
    feedbackID_.set(id);
    timer_ = timers_.scheduleAfter(lifetime, main_, [this, alive = alive_, id] {
        if (*alive && feedbackID_.get() == id) feedbackID_.set(std::nullopt);
    });
}

}  // namespace quorvane
