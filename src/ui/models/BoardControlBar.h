#pragma once

#include <functional>
#include <memory>
#include <string>

#include "async/Duration.h"
#include "async/Signal.h"
#include "async/TimerScheduling.h"
#include "ui/models/BoardNotices.h"

namespace quorvane {

class AppearancePreferenceSetting;
class ProjectBoardView;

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
inline constexpr const char* kBoardSettingsLabel = "Settings";
inline constexpr const char* kBoardSettingsHelp = "Settings (Ctrl+,)";
inline constexpr const char* kQuitQuorvaneLabel = "Quit Quorvane";

// The control bar at the foot of the board: arrange now with its "Layout arranged" check mark, pause and
// resume, the theme toggle, settings and quit. The check mark shows for 2 s from each successful reapply
// after the bar appeared (a new success restarts the period) and is cleared when the bar goes away.
// Main thread.
class BoardControlBarModel {
public:
    static constexpr Duration arrangementFeedbackLifetime = std::chrono::seconds(2);

    // `leaveBoard` closes the board's panel and brings the application forward; `quit` asks the
    // application to terminate.
    BoardControlBarModel(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                         BoardWindowHandoff handoff, std::function<void()> quit);
    ~BoardControlBarModel();
    BoardControlBarModel(const BoardControlBarModel&) = delete;
    BoardControlBarModel& operator=(const BoardControlBarModel&) = delete;

    bool arrangeEnabled() const;
    bool pauseEnabled() const;
    bool isPaused() const;
    BoardPauseControl pauseControl() const { return boardPauseControl(isPaused()); }
    BoardThemeToggle themeToggle() const;
    // "Layout arranged" while the check mark shows, else empty.
    std::string arrangeAccessibilityValue() const;
    // The check mark grows from 0.7 to full size, except under reduced motion.
    double checkmarkScale() const;

    void arrange();
    void togglePause();
    void toggleTheme();
    // Shows the general page, closes the board, brings the application forward and opens settings.
    void openSettings();
    void quit();

    // After a change of anything the bar shows that the board itself does not follow.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    void followReapply(const std::optional<Uuid>& id);

    ProjectBoardView& board_;
    AppearancePreferenceSetting& appearance_;
    BoardWindowHandoff handoff_;
    std::function<void()> quit_;
    TimerToken feedbackTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
