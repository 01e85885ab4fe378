#pragma once

#include <optional>
#include <string>

#include "async/Duration.h"
#include "async/Observable.h"
#include "async/TimerScheduling.h"
#include "platform/Uuid.h"

namespace quorvane {

class MainExecutor;

// The texts of the pause control, which follow the runtime's pause.
struct BoardPauseControl {
    std::string title;  // also the accessibility label
    std::string help;

    friend bool operator==(const BoardPauseControl&, const BoardPauseControl&) = default;
};
BoardPauseControl boardPauseControl(bool isPaused);

// The theme toggle as it stands for the board's current look: dark shows the sun and offers light.
struct BoardThemeToggle {
    std::string label;  // accessibility label and help
    bool showsSun = false;
    // The explicit appearance the toggle stores: light when the board is dark, else dark.
    bool storesDark = false;

    friend bool operator==(const BoardThemeToggle&, const BoardThemeToggle&) = default;
};
BoardThemeToggle boardThemeToggle(bool isDarkAppearance);

inline constexpr const char* kArrangeWindowsNowTitle = "Arrange windows now";
inline constexpr const char* kWindowLayoutAccessibilityLabel = "Window layout";
inline constexpr const char* kBoardSettingsHelp = "Settings (Ctrl+,)";

// The "Layout arranged" check mark of the arrange control: each successful reapply of the layout after
// the control appeared shows it for 2 s from that success (a new success restarts the period). Writes
// the board's `feedbackID`; clears it when the control goes away. Main thread.
class BoardArrangementFeedback {
public:
    static constexpr Duration lifetime = std::chrono::seconds(2);

    BoardArrangementFeedback(const Observable<std::optional<Uuid>>& reapplySuccessID,
                             Observable<std::optional<Uuid>>& feedbackID, MainExecutor& main,
                             TimerScheduling& timers);
    ~BoardArrangementFeedback();
    BoardArrangementFeedback(const BoardArrangementFeedback&) = delete;
    BoardArrangementFeedback& operator=(const BoardArrangementFeedback&) = delete;

    bool isArranged() const { return feedbackID_.get().has_value(); }
    // "Layout arranged" while the check mark shows, else empty.
    std::string accessibilityValue() const { return isArranged() ? "Layout arranged" : ""; }
    // The check mark grows from 0.7 to full size, except under reduced motion.
    double checkmarkScale(bool reduceMotion) const { return isArranged() || reduceMotion ? 1.0 : 0.7; }

private:
    void show(const Uuid& id);

    Observable<std::optional<Uuid>>& feedbackID_;
    MainExecutor& main_;
    TimerScheduling& timers_;
    TimerToken timer_;
    Connection connection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane
