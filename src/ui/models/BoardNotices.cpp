/*
 * Decides which notices the board shows and carries out their buttons. The list is computed afresh
 * from the controllers at each call, so a button works by changing a controller, not the list. The
 * two functions that take a board gather the collaborators from its runtime and pass them to the
 * general versions. A handoff to another window closes the board first, then activates the
 * application, then opens settings.
 */
#include "ui/models/BoardNotices.h"

#include "app/AccessibilityPermissionController.h"
#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane {

void BoardWindowHandoff::leaveBoard() const {
    if (closeBoardWindow) closeBoardWindow();
    if (activateApplication) activateApplication();
}

void BoardWindowHandoff::openSettingsWindow() const {
    leaveBoard();
    if (openSettings) openSettings();
}

std::vector<BoardNotice> boardNotices(bool isPlacementOnly, bool isTrusted,
                                      const AppUpdateController* updates,
                                      const CrashReportCenter* crashReports) {
    std::vector<BoardNotice> notices;
    // Both conditions hide even a pending crash report; it stays pending, since nothing is
    // acknowledged here.
    if (isPlacementOnly || !isTrusted) return notices;
    if (updates != nullptr) {
        if (const std::optional<AppVersion> release = updates->visibleRelease()) {
            notices.push_back(updateAvailableNotice(*release, updates->canCheck()));
        }
    }
    if (crashReports != nullptr && crashReports->pending()) notices.push_back(crashReportNotice());
    return notices;
}

// The controllers are borrowed and may be null, in which case the buttons that need them skip that
// step; otherwise they must outlive this object.
BoardNoticeActions::BoardNoticeActions(AppUpdateController* updates, CrashReportCenter* crashReports,
                                       std::function<void(FeedbackDraft)> handOverFeedbackDraft,
                                       BoardWindowHandoff handoff)
    : updates_(updates),
      crashReports_(crashReports),
      handOverFeedbackDraft_(std::move(handOverFeedbackDraft)),
      handoff_(std::move(handoff)) {}

void BoardNoticeActions::viewUpdate() const {
    // The board is left even when there is no update controller; only the check depends on one.
    handoff_.leaveBoard();
    if (updates_ != nullptr) updates_->checkForUpdates();
}

void BoardNoticeActions::hideUpdateUntilRestart() const {
    // Dismissal records the release currently on offer rather than a plain flag, so it is tied to
    // that release.
    if (updates_ != nullptr) updates_->setDismissedRelease(updates_->availableRelease());
}

void BoardNoticeActions::reviewCrashReport() const {
    if (crashReports_ == nullptr) return;
    std::optional<FeedbackDraft> draft = crashReports_->feedbackDraft();
    // Returning here keeps the board open and leaves the report unacknowledged.
    if (!draft) return;
    // The draft is handed over before the report is acknowledged, which clears the summary it quotes.
    if (handOverFeedbackDraft_) handOverFeedbackDraft_(std::move(*draft));
    crashReports_->acknowledge();
    // Settings open last, so the draft is already handed over when the window appears.
    handoff_.openSettingsWindow();
}

void BoardNoticeActions::dontSendCrashReport() const {
    if (crashReports_ != nullptr) crashReports_->acknowledge();
}

void BoardNoticeActions::act(BoardNotice::Kind kind) const {
    // Every kind other than `updateAvailable` is treated as the crash report, here and in
    // `dismiss`; a new kind needs its own branch in both.
    kind == BoardNotice::Kind::updateAvailable ? viewUpdate() : reviewCrashReport();
}

void BoardNoticeActions::dismiss(BoardNotice::Kind kind) const {
    kind == BoardNotice::Kind::updateAvailable ? hideUpdateUntilRestart() : dontSendCrashReport();
}

std::vector<BoardNotice> boardNotices(const ProjectBoardView& board) {
    const auto& c = board.runtime().collaborators();
    const bool trusted = c.permission.status().get() == AccessibilityPermissionController::Status::trusted;
    return boardNotices(board.isPlacementOnly(), trusted, c.updates, c.crashReports);
}

BoardNoticeActions boardNoticeActions(ProjectBoardView& board, BoardWindowHandoff handoff) {
    // The default opener and the draft callback below capture the board and its router by
    // reference, so the returned actions must not be used after either is gone.
    if (!handoff.openSettings) handoff.openSettings = [&board] { board.openSettings(); };
    const auto& c = board.runtime().collaborators();
    SettingsRouter& router = board.settingsRouter();
    return BoardNoticeActions(
        c.updates, c.crashReports,
        [&router](FeedbackDraft draft) { router.setPendingFeedbackDraft(std::move(draft)); },
        std::move(handoff));
}

}  // namespace quorvane
