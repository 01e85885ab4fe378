/*
 * Follows the board's update and crash notices from the state that raises them to the effects of
 * their buttons, then checks the numbers behind their look. The fixture joins real controllers to
 * simulated sources, so a test presents a release or adds a crash report and reads back the list
 * of notices. Button actions go through callbacks that log their names, which lets a test compare
 * the order of effects. The last tests need no fixture: they feed button states and animation
 * progress straight to the look functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "platform/sim/SimAppUpdater.h"
#include "platform/sim/SimCrashReportSource.h"
#include "platform/sim/SimUserDefaults.h"
#include "support/TemporaryFolder.h"
#include "ui/models/BoardNotices.h"

namespace quorvane {
namespace {

// This one moment anchors the crash tests: it is stored as the last acknowledgement, the simulated
// crash comes 500 seconds later, and the clock reads 1000 seconds later. The crash is therefore
// newer than the acknowledgement without lying in the future.
constexpr double kAcknowledged = 1'800'000'000;  // seconds since 1970
const CrashReportBuild kBuild{"com.ulvek.quorvane", "1.2", "42"};

// WallTime counts from another epoch than 1970, so the offset is taken off here and the tests can
// keep using Unix seconds.
WallTime at(double unixSeconds) {
    return WallTime{unixSeconds - WallTime::unixOffsetSeconds};
}

// The report is two JSON objects separated by a newline, a header and then a body, so it does not
// parse as one document. The header's bundle ID, version and build equal those in kBuild.
std::string crashReport() {
    return R"({"bug_type":"309","bundleID":"com.ulvek.quorvane","app_version":"1.2","build_version":"42",)"
           R"("os_version":"Linux 6.1"})"
           "\n"
           R"({"cpuType":"X86-64","exception":{"type":"SIGSEGV"}})";
}

class BoardNoticesTest : public ::testing::Test {
protected:
    // Checking starts out possible, so a test about a disabled update action has to switch it off
    // itself.
    BoardNoticesTest() {
        updates->start();
        updater->setCanCheck(true);
    }

    // Adding a report to the source is not enough; the centre takes it up on refresh. The
    // assertion ends only this helper, not the calling test.
    void crash() {
        source->reports.push_back({{"crash", at(kAcknowledged + 500)}, crashReport()});
        crashes.refresh();
        ASSERT_TRUE(crashes.pending());
    }
    // A null centre here means the fixture's own one, so a board without any crash centre can't be
    // asked for through this helper and needs a direct call to boardNotices.
    std::vector<BoardNotice::Kind> kinds(bool placementOnly = false, bool trusted = true,
                                         const CrashReportCenter* center = nullptr) const {
        std::vector<BoardNotice::Kind> found;
        for (const BoardNotice& notice :
             boardNotices(placementOnly, trusted, updates.get(), center ? center : &crashes))
            found.push_back(notice.kind);
        return found;
    }
    // The centre is passed on as it is, null included. Each callback only appends to the log, so
    // nothing really closes or opens.
    BoardNoticeActions actions(CrashReportCenter* center) {
        return BoardNoticeActions(
            updates.get(), center,
            [this](FeedbackDraft draft) {
                // The pending state is read at the moment of the hand-over, which is what shows
                // that the draft is passed on before the crash is acknowledged.
                steps.push_back("draft, pending " + std::string(crashes.pending() ? "yes" : "no"));
                handedOver = std::move(draft);
            },
            {[this] { steps.push_back("close board"); }, [this] { steps.push_back("activate"); },
             [this] { steps.push_back("open settings"); }});
    }

    std::shared_ptr<SimAppUpdater> updater = std::make_shared<SimAppUpdater>();
    std::shared_ptr<AppUpdateController> updates = AppUpdateController::create({"1.0", "10"}, updater);
    testing::TemporaryFolder folder;
    std::shared_ptr<SimCrashReportSource> source = std::make_shared<SimCrashReportSource>();
    SimUserDefaults defaults{{{"crashReportsAcknowledgedAt", kAcknowledged}}};
    // Members are built in the order they are declared, so the source, the defaults and the folder
    // have to stay above the centre that is built from them.
    CrashReportCenter crashes{
        source, defaults, folder.path() / "reason.txt", [] { return at(kAcknowledged + 1000); },
        kBuild, "/root"};
    std::vector<std::string> steps;
    std::optional<FeedbackDraft> handedOver;
};

TEST_F(BoardNoticesTest, UpdateNoticeShowsUntilItsReleaseIsDismissed) {
    EXPECT_TRUE(kinds().empty());
    updater->present(AppVersion{"2.0", "20"});
    const auto notices = boardNotices(false, true, updates.get(), &crashes);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Quorvane 2.0 is available");
    EXPECT_EQ(notices[0].actionTitle, "View Update\u2026");
    EXPECT_EQ(notices[0].accessibilityLabel(),
              "Quorvane 2.0 is available, Review what\u2019s new and install when you\u2019re ready.");
    EXPECT_TRUE(notices[0].canAct);

    // Checking unavailable: the notice stays, its action disabled.
    updater->setCanCheck(false);
    EXPECT_FALSE(boardNotices(false, true, updates.get(), &crashes)[0].canAct);

    // Hidden until restart: the same release stays away, another build of it comes back.
    actions(&crashes).dismiss(BoardNotice::Kind::updateAvailable);
    EXPECT_TRUE(kinds().empty());
    updater->present(AppVersion{"2.0", "20"});
    EXPECT_TRUE(kinds().empty());
    updater->present(AppVersion{"2.0", "21"});
    EXPECT_EQ(kinds(), std::vector<BoardNotice::Kind>{BoardNotice::Kind::updateAvailable});
    EXPECT_TRUE(steps.empty());
}

TEST_F(BoardNoticesTest, BothNoticesShowUpdateFirstOnlyOnATrustedFullBoard) {
    updater->present(AppVersion{"2.0", "20"});
    crash();
    using Kind = BoardNotice::Kind;
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::updateAvailable, Kind::crashReport}));
    EXPECT_TRUE(kinds(true, true).empty()) << "placement-only";
    EXPECT_TRUE(kinds(false, false).empty()) << "not trusted";
    EXPECT_TRUE(boardNotices(false, true, updates.get(), nullptr).size() == 1) << "no crash-report centre";

    // Without an update controller the update notice drops out, which moves the crash notice to
    // the front of the list.
    EXPECT_EQ(boardNotices(false, true, nullptr, &crashes)[0], crashReportNotice());
    EXPECT_EQ(crashReportNotice().dismissHelp, "Don\u2019t send");
}

TEST_F(BoardNoticesTest, ReviewReportHandsTheDraftOverBeforeAcknowledgingThenOpensSettings) {
    // Nothing pending, or no centre: nothing happens.
    actions(&crashes).reviewCrashReport();
    actions(nullptr).reviewCrashReport();
    actions(nullptr).dontSendCrashReport();
    EXPECT_TRUE(steps.empty());

    crash();
    // The expected draft is taken before the action, because acting acknowledges the crash and
    // ends its pending state.
    const std::optional<FeedbackDraft> expected = crashes.feedbackDraft();
    actions(&crashes).act(BoardNotice::Kind::crashReport);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"draft, pending yes", "close board", "activate", "open settings"}));
    EXPECT_EQ(handedOver, expected);
    EXPECT_EQ(handedOver->category, FeedbackDraft::Category::issue);
    EXPECT_TRUE(handedOver->includesAppDetails);
    EXPECT_TRUE(handedOver->message.starts_with("What were you doing when Quorvane quit? (optional)\n\n"));
    EXPECT_FALSE(crashes.pending());
}

TEST_F(BoardNoticesTest, DontSendAcknowledgesWithoutOpeningAnything) {
    crash();
    // For a crash, dismissing counts as declining to send, so it acknowledges the report but hands
    // over no draft.
    actions(&crashes).dismiss(BoardNotice::Kind::crashReport);
    EXPECT_FALSE(crashes.pending());
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(handedOver);
    EXPECT_TRUE(kinds().empty());
}

TEST_F(BoardNoticesTest, ViewUpdateLeavesTheBoardAndChecksOnlyWhenItCan) {
    updater->present(AppVersion{"2.0", "20"});
    actions(&crashes).act(BoardNotice::Kind::updateAvailable);
    EXPECT_EQ(steps, (std::vector<std::string>{"close board", "activate"}));
    EXPECT_EQ(updater->checks, 1);
    updater->setCanCheck(false);
    actions(&crashes).viewUpdate();
    // The count stays at the 1 from the first call, since a second check is not started while
    // checking is unavailable.
    EXPECT_EQ(updater->checks, 1);
}

}  // namespace
}  // namespace quorvane

#include "ui/models/BoardNoticeRowLook.h"

namespace quorvane {
namespace {

TEST(BoardNoticeRowLook, ProminentButtonStatesAndAppearances) {
    struct Case {
        bool pressed, hovered, enabled, reduceMotion;
        BoardProminentButtonLook expected;
    };
    // Pressed wins over hovered, so the first value is 0.7 rather than 0.86 when both hold.
    // Disabling changes only the second value, to 0.45, and reduced motion holds the scale at 1.
    for (const Case& c : {
             Case{false, false, true, false, {1.0, 1.0, 1.0}},
             Case{false, true, true, false, {0.86, 1.0, 1.0}},
             Case{true, true, true, false, {0.7, 1.0, 0.97}},
             Case{true, false, true, true, {0.7, 1.0, 1.0}},  // darkens but does not shrink
             Case{false, false, false, false, {1.0, 0.45, 1.0}},
         }) {
        EXPECT_EQ(boardProminentButtonLook(c.pressed, c.hovered, c.enabled, c.reduceMotion), c.expected);
    }
    EXPECT_EQ(boardNoticeRowLook(true), (BoardNoticeRowLook{0.06, 0.12, true}));
    EXPECT_EQ(boardNoticeRowLook(false), (BoardNoticeRowLook{0.42, 0.6, false}));
}

// A dismissed notice gives up its room (its gap included), moves up by its own height and fades; a
// spring's overshoot never makes the room negative or the row more than transparent.
TEST(BoardNoticeRowLook, LeavingNoticeCollapsesMovesUpAndFades) {
    struct Case {
        double progress;
        BoardNoticeLeaveLook expected;
    };
    for (const Case& c : {
             Case{0, {64, 0, 1}},
             Case{0.25, {48, 14, 0.75}},
             Case{1, {0, 56, 0}},
             Case{1.1, {0, 56 * 1.1, 0}},
         }) {
        // The row is 56 high with a gap of 8, so its room starts at 64. At a progress of 0.25 the
        // room is 64 times 0.75, or 48, the offset is 56 times 0.25, or 14, and the opacity is
        // 0.75. At 1.1 the room and the opacity stop at 0, but the offset runs on to 61.6 and so
        // keeps the spring's overshoot.
        const BoardNoticeLeaveLook look = boardNoticeLeaveLook(56, 8, c.progress);
        EXPECT_DOUBLE_EQ(look.height, c.expected.height) << c.progress;
        EXPECT_DOUBLE_EQ(look.offset, c.expected.offset) << c.progress;
        EXPECT_DOUBLE_EQ(look.opacity, c.expected.opacity) << c.progress;
    }

    // The spring of the dismissal, in virtual time; reduced motion eases out over 0.15 s.
    const BoardAnimation spring = boardNoticeLeaveAnimation(false);
    EXPECT_EQ(spring, BoardAnimation::springy(0.34, 0.86));
    BoardTween leaving;
    // The last argument is the start time on the caller's clock. Later queries use that same
    // clock, so 10.17 means 0.17 seconds into the movement.
    leaving.retarget(1, spring, 10);
    EXPECT_EQ(leaving.value(10), 0);
    EXPECT_GT(leaving.value(10.17), 0.5);
    EXPECT_FALSE(leaving.isSettled(10.17));
    EXPECT_TRUE(leaving.isSettled(10 + spring.seconds));
    // Once its time is up the tween gives exactly its target, with no remainder of the spring left
    // over.
    EXPECT_EQ(leaving.value(10 + spring.seconds), 1);
    const BoardAnimation reduced = boardNoticeLeaveAnimation(true);
    EXPECT_EQ(reduced, BoardAnimation::easeOut(0.15));
    // The old tween already rests at 1, so a fresh one is needed to have a movement from 0 to
    // time.
    leaving = BoardTween{};
    leaving.retarget(1, reduced, 10);
    EXPECT_FALSE(leaving.isSettled(10.1));
    EXPECT_TRUE(leaving.isSettled(10.15));
}

}  // namespace
}  // namespace quorvane
