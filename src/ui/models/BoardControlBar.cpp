/*
 * Turns the runtime's pause, layout and reapply state and the stored appearance into what the
 * control bar shows, and sends its clicks back to them. Subscriptions made in the constructor
 * either emit changed_ or, for a reapply, write the feedback id into the shared board state. That
 * id drives the check mark, and a timer or the destructor clears it. The board and the appearance
 * setting are held by reference and must outlive the model.
 */
#include "ui/models/BoardControlBar.h"

#include "app/AppRuntimeController.h"
#include "async/Executor.h"
#include "store/ProjectStore.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane {

BoardPauseControl boardPauseControl(bool isPaused) {
    if (isPaused) return {"Resume", "Resume window management"};
    return {"Pause", "Pause window management"};
}

BoardThemeToggle boardThemeToggle(bool isDarkAppearance) {
    if (isDarkAppearance) return {"Switch to light theme", true, false};
    return {"Switch to dark theme", false, true};
}

BoardControlBarModel::BoardControlBarModel(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                                           BoardWindowHandoff handoff, std::function<void()> quit)
    : board_(board), appearance_(appearance), handoff_(std::move(handoff)), quit_(std::move(quit)) {
    // A handler given by the caller wins. The default captures the board and not this model, so it
    // stays valid if the handoff is copied elsewhere.
    if (!handoff_.openSettings) handoff_.openSettings = [&board] { board.openSettings(); };
    AppRuntimeController& runtime = board_.runtime();
    // The runtime hands its fields out read-only; following one changes nothing of it. Only changes after
    // the bar appeared count, not the value it finds.
    connections_.push_back(const_cast<Observable<std::optional<Uuid>>&>(runtime.layoutReapplySuccessID())
                               .subscribe([this](const std::optional<Uuid>& id) { followReapply(id); }));
    connections_.push_back(const_cast<Observable<bool>&>(runtime.isPaused()).subscribe([this](const bool&) {
        changed_.emit();
    }));
    // The picker's label follows the active project's saved layout.
    connections_.push_back(runtime.projectStore().subscribe(
        runtime.projectStore().projectLayouts(),
        [this](const std::vector<ProjectLayoutConfiguration>&) { changed_.emit(); }));
    connections_.push_back(const_cast<Observable<AppearancePreference>&>(appearance_.value())
                               .subscribe([this](const AppearancePreference&) { changed_.emit(); }));
}

BoardControlBarModel::~BoardControlBarModel() {
    *alive_ = false;
    // The cancelled timer can no longer clear the check mark, so the destructor does it; otherwise
    // the board state would keep the id after the bar is gone.
    feedbackTimer_.cancel();
    if (board_.state().arrangementFeedbackID)
        board_.update([](ProjectBoardState& state) { state.arrangementFeedbackID.reset(); });
}

bool BoardControlBarModel::arrangeEnabled() const {
    return board_.controlsEnabled();
}

bool BoardControlBarModel::pauseEnabled() const {
    return board_.runtime().capabilityPolicy().get().admitsExplicitCommands;
}

bool BoardControlBarModel::isPaused() const {
    return board_.runtime().isPaused().get();
}

BoardThemeToggle BoardControlBarModel::themeToggle() const {
    return boardThemeToggle(board_.isDarkAppearance());
}

std::string BoardControlBarModel::arrangeAccessibilityValue() const {
    return board_.showsArrangementFeedback() ? "Layout arranged" : "";
}

double BoardControlBarModel::checkmarkScale() const {
    // Under reduced motion the scale is 1.0 in both states, which leaves nothing to grow.
    return board_.showsArrangementFeedback() || board_.environment().reduceMotion ? 1.0 : 0.7;
}

void BoardControlBarModel::arrange() {
    // The enabled state is checked again here, so a call made while the control is disabled does
    // nothing.
    if (arrangeEnabled()) board_.runtime().reapplyLayout();
}

void BoardControlBarModel::togglePause() {
    if (pauseEnabled()) board_.runtime().setPaused(!isPaused());
}

void BoardControlBarModel::toggleTheme() {
    // A `system` choice becomes the explicit opposite of what shows; the board never returns to `system`.
    appearance_.set(themeToggle().storesDark ? AppearancePreference::dark : AppearancePreference::light);
}

void BoardControlBarModel::openSettings() {
    // The page is chosen before the window is asked for, so settings opens on it.
    board_.settingsRouter().select(SettingsTab::general);
    handoff_.openSettingsWindow();
}

void BoardControlBarModel::quit() {
    if (quit_) quit_();
}

void BoardControlBarModel::followReapply(const std::optional<Uuid>& id) {
    // Drops the previous success's timer first. With successes at 0 s and 1.5 s, the timer due at
    // 2 s is cancelled and the mark clears at 3.5 s.
    feedbackTimer_.cancel();
    board_.update([&](ProjectBoardState& state) { state.arrangementFeedbackID = id; });
    // An empty id has just cleared the mark above and needs no timer.
    if (!id) return;
    AppRuntimeController& runtime = board_.runtime();
    feedbackTimer_ = runtime.collaborators().timers.scheduleAfter(
        arrangementFeedbackLifetime, runtime.collaborators().main, [this, alive = alive_, id = *id] {
            // The shared flag is read first, because the model may be gone when this runs and
            // board_ is reached through it. The id test leaves a newer success's mark alone.
            if (!*alive || board_.state().arrangementFeedbackID != id) return;
            board_.update([](ProjectBoardState& state) { state.arrangementFeedbackID.reset(); });
        });
}

}  // namespace quorvane
