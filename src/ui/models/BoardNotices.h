#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/FeedbackDraft.h"
#include "ui/models/BoardNotice.h"

namespace quorvane {

class AppUpdateController;
class CrashReportCenter;
class ProjectBoardView;

// How the board hands the user over to another window: close the board's panel, bring the application
// forward, then open the settings window. Each step may be empty.
struct BoardWindowHandoff {
    std::function<void()> closeBoardWindow;
    std::function<void()> activateApplication;
    std::function<void()> openSettings;

    // Closes the board and brings the application forward.
    void leaveBoard() const;
    // Leaves the board, then opens the settings window.
    void openSettingsWindow() const;
};

// The notices at the top of the board, update first. None in placement-only mode or without trust;
// the update notice while a release is on offer and not dismissed; the crash notice while a crash-report
// centre has a pending summary.
std::vector<BoardNotice> boardNotices(bool isPlacementOnly, bool isTrusted,
                                      const AppUpdateController* updates,
                                      const CrashReportCenter* crashReports);

// The two buttons of each notice. No notice state of their own: the notices follow the controllers.
class BoardNoticeActions {
public:
    BoardNoticeActions(AppUpdateController* updates, CrashReportCenter* crashReports,
                       std::function<void(FeedbackDraft)> handOverFeedbackDraft, BoardWindowHandoff handoff);

    // "View Update…": leaves the board and starts a check the user asked for (when one can start).
    void viewUpdate() const;
    // Hide until restart: dismisses the release on offer, in memory only.
    void hideUpdateUntilRestart() const;
    // "Review Report…": hands the report's feedback draft over, acknowledges the report, then opens the
    // settings window. Nothing happens when there is no centre or nothing is pending.
    void reviewCrashReport() const;
    // Don't send: acknowledges the report without opening anything.
    void dontSendCrashReport() const;

    void act(BoardNotice::Kind kind) const;
    void dismiss(BoardNotice::Kind kind) const;

private:
    AppUpdateController* updates_;
    CrashReportCenter* crashReports_;
    std::function<void(FeedbackDraft)> handOverFeedbackDraft_;
    BoardWindowHandoff handoff_;
};

// The notices of `board`, over the runtime's update controller and crash-report centre.
std::vector<BoardNotice> boardNotices(const ProjectBoardView& board);
// The notices' buttons on `board`: the draft goes to the board's settings router; settings open the way
// the board opens them when `handoff` has no way of its own.
BoardNoticeActions boardNoticeActions(ProjectBoardView& board, BoardWindowHandoff handoff);

}  // namespace quorvane
