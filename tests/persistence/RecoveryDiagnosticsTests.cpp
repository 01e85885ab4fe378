/*
 * Checks how failed window operations and matching outcomes turn into reasons per record, and how
 * a report turns those reasons into rows a user can read. Tests assign windows through the store
 * fixture, feed results into the diagnostics and compare the exact texts. Results name windows
 * while reasons are kept per record, so the store's current binding decides where a failure lands.
 * Some tests also count announcements, which ties each change to one notification.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProjectStoreFixture.h"
#include "persistence/RecoveryDiagnostics.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using Kind = RecoveryFailureKind;
using Reasons = std::map<RecoveryFailureKind, std::string>;

const std::string kFrameText =
    "The saved frame could not be applied or verified. Check the display setup and window size.";
// Starts with a space because it is appended to reasons that are already joined. It is expected
// only for a frame failure in a project that is not active.
const std::string kActivateText =
    " Activate this window\u2019s project to retry its saved frame. Retry keeps inactive windows minimized.";
const std::string kInsufficientText =
    "No window has enough matching evidence. Open the original window and retry, or clear this assignment "
    "and assign a window manually.";
const std::string kCompetingText =
    "Multiple windows or assignments are equally plausible. Give the windows distinct titles, then retry, or "
    "clear this assignment and assign a window manually.";
// The fallback for an unbound record when neither matching nor a launch has given a more specific
// reason.
const std::string kWaitingText =
    "Waiting for a uniquely identifiable window. Open the original window and retry.";

// Each code becomes one step, and nullopt becomes a step that carries no code. An empty list gives
// a result without steps, which is a different input from steps without codes.
WindowControlResult controlResult(const WindowIdentifier& window, WindowControlOperation operation,
                                  bool succeeded, std::vector<std::optional<int>> codes = {}) {
    WindowControlResult result;
    result.operation = operation;
    result.windowID = window;
    result.succeeded = succeeded;
    for (const std::optional<int>& code : codes) result.steps.push_back({{}, "step", code, "", 0});
    return result;
}

// The visibility counterpart of the helper above. It takes an outcome in place of a success flag,
// and the operation matters because it selects the wording of the message.
WindowVisibilityResult visibilityResult(const WindowIdentifier& window, WindowVisibilityOperation operation,
                                        WindowVisibilityOutcome outcome,
                                        std::vector<std::optional<int>> codes = {}) {
    WindowVisibilityResult result;
    result.windowID = window;
    result.operation = operation;
    result.outcome = outcome;
    for (const std::optional<int>& code : codes) result.steps.push_back({{}, "step", code, "", 0});
    return result;
}

class RecoveryDiagnosticsTest : public ProjectStoreFixture {
protected:
    // Nullopt means that the record has no entry at all, so a test can tell a removed entry from
    // one left behind with an empty set of reasons.
    std::optional<Reasons> failuresOf(const WindowRecordID& record) const {
        const auto entry = diagnostics.failures().get().find(record);
        if (entry == diagnostics.failures().get().end()) return std::nullopt;
        return entry->second.reasons;
    }
    // The statuses are keyed by application identifier, not by record, so one status can affect
    // several rows.
    RecoveryDiagnosticsReport report(
        const std::unordered_map<std::string, ApplicationRecoveryStatus>& statuses = {}) {
        return diagnostics.recordDiagnostics(store, statuses);
    }

    RecoveryDiagnostics diagnostics;
};

// Restoring, the frame round trip and moving to a display all count as frame failures; focus has a
// kind of its own. The status sentence appears only when some step has a non-zero code.
TEST_F(RecoveryDiagnosticsTest, ControlResultsRecordTheirKindWithTheFirstNonZeroErrorCode) {
    using Op = WindowControlOperation;
    // In the third case the codes are 0, none, -25204 and -25202. The first two are skipped and
    // -25204 is reported, although a later step failed too.
    const struct {
        const char* name;
        Op operation;
        std::vector<std::optional<int>> codes;
        Reasons expected;
    } cases[] = {
        {"frame failure without steps", Op::restoreFrame, {}, {{Kind::frame, kFrameText}}},
        {"only absent and zero codes", Op::frameRoundTrip, {std::nullopt, 0}, {{Kind::frame, kFrameText}}},
        {"first non-zero code wins",
         Op::restorePosition,
         {0, std::nullopt, -25204, -25202},
         {{Kind::frame, kFrameText + " Status: timed out (-25204)."}}},
        {"move to display is a frame failure",
         Op::moveToDisplay,
         {-25202},
         {{Kind::frame, kFrameText + " Status: window is gone (-25202)."}}},
        {"focus failure",
         Op::focus,
         {-25205},
         {{Kind::focus, "Could not focus this window. Status: not supported (-25205)."}}},
    };
    const WindowDescriptor editor = window(10, 1);
    const WindowRecordID record = assign(editor);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new object for each case keeps the kinds apart. With a shared one, the focus case
        // would still hold the frame reason of the cases before it.
        RecoveryDiagnostics fresh;
        fresh.recordControlResult(controlResult(editor.id, testCase.operation, false, testCase.codes), store);
        // Stops before at() below, which would throw for a record without an entry.
        ASSERT_TRUE(fresh.failures().get().contains(record));
        EXPECT_EQ(fresh.failures().get().at(record).reasons, testCase.expected);
        EXPECT_EQ(fresh.failures().get().at(record).windowID, editor.id);
    }
}

// Two kinds fail for one record and are then cleared one at a time. The first success must leave
// the other reason alone, and the second must leave no empty entry behind.
TEST_F(RecoveryDiagnosticsTest, SuccessClearsOnlyItsOwnKindAndTheLastClearRemovesTheEntry) {
    const WindowDescriptor editor = window(10, 1);
    const WindowRecordID record = assign(editor);
    diagnostics.recordControlResult(controlResult(editor.id, WindowControlOperation::restoreFrame, false),
                                    store);
    diagnostics.recordControlResult(controlResult(editor.id, WindowControlOperation::focus, false), store);

    diagnostics.recordControlResult(controlResult(editor.id, WindowControlOperation::focus, true), store);
    EXPECT_EQ(failuresOf(record), (Reasons{{Kind::frame, kFrameText}}));

    diagnostics.recordControlResult(controlResult(editor.id, WindowControlOperation::restoreFrame, true),
                                    store);
    EXPECT_EQ(failuresOf(record), std::nullopt);
}

// One batch covers a bound window with a code, a bound window without codes and a window that has
// no record. A second batch then clears one failure and replaces the text of the other.
TEST_F(RecoveryDiagnosticsTest, VisibilityBatchSetsAndClearsPerWindowInOrder) {
    using Op = WindowVisibilityOperation;
    using Outcome = WindowVisibilityOutcome;
    const WindowDescriptor first = window(10, 1);
    const WindowDescriptor second = window(10, 2);
    // Never assigned, so the store has no record under which its failure could be kept.
    const WindowDescriptor unbound = window(11, 3);
    const WindowRecordID firstRecord = assign(first);
    const WindowRecordID secondRecord = assign(second);
    int announcements = 0;
    // Subscribed before the first batch. The count of 2 below leaves room for the two recorded
    // failures only, so subscribing must not call back by itself.
    Connection counting = diagnostics.subscribeToFailures([&](const auto&) { ++announcements; });

    WindowVisibilityBatchResult batch;
    // The leading 0 is skipped and -25202 supplies the status. The second result has no steps, so
    // its message ends without a status sentence.
    batch.results = {visibilityResult(first.id, Op::minimize, Outcome::failed, {0, -25202}),
                     visibilityResult(second.id, Op::restore, Outcome::failed),
                     visibilityResult(unbound.id, Op::restore, Outcome::failed)};
    diagnostics.recordVisibilityResults(batch, store);

    EXPECT_EQ(failuresOf(firstRecord),
              (Reasons{{Kind::visibility,
                        "Could not minimize this inactive window. Status: window is gone (-25202)."}}));
    EXPECT_EQ(failuresOf(secondRecord), (Reasons{{Kind::visibility, "Could not restore this window."}}));
    EXPECT_EQ(diagnostics.failures().get().size(), 2u);
    // A window without a record is dropped without an announcement.
    EXPECT_EQ(announcements, 2);

    // The first window's success removes its reason. The second still fails, now while minimizing,
    // so its text changes from restore to minimize under the same kind.
    batch.results = {visibilityResult(first.id, Op::minimize, Outcome::changed),
                     visibilityResult(second.id, Op::minimize, Outcome::failed)};
    diagnostics.recordVisibilityResults(batch, store);
    EXPECT_EQ(failuresOf(firstRecord), std::nullopt);
    EXPECT_EQ(failuresOf(secondRecord),
              (Reasons{{Kind::visibility, "Could not minimize this inactive window."}}));
    // The removal and the changed text announce once each, which takes the total from 2 to 4.
    EXPECT_EQ(announcements, 4);
}

// A record outlives its windows, so each entry remembers the window its reasons came from.
// Failures of the old window must not be blamed on the one bound later.
TEST_F(RecoveryDiagnosticsTest, FailuresOfARecordsEarlierWindowDoNotCountForItsNextWindow) {
    const WindowDescriptor before = window(10, 1);
    const WindowDescriptor after = window(12, 7);
    const WindowRecordID record = assign(before);
    diagnostics.recordControlResult(controlResult(before.id, WindowControlOperation::restoreFrame, false),
                                    store);
    diagnostics.setFailure(before.id, Kind::visibility, "Could not restore this window.", store);

    // The record has to be free and the new window known to the store before the two can be bound.
    // The record's identity stays the same throughout.
    ASSERT_TRUE(store.unbindWindow(before.id));
    store.recordObservedWindow(after);
    ASSERT_TRUE(store.bindWindow(after.id, record));

    // The old window's failures no longer reach a row: a bound record without failures has none.
    EXPECT_TRUE(report().rows.empty());
    // The record still counts as matched although it has no row, because rows are for records that
    // need attention.
    EXPECT_EQ(report().matchedCount, 1u);

    diagnostics.setFailure(after.id, Kind::focus, "Could not focus this window.", store);
    // The old window's frame and visibility reasons are gone: the first failure of the new window
    // replaces the entry instead of adding to it.
    EXPECT_EQ(failuresOf(record), (Reasons{{Kind::focus, "Could not focus this window."}}));
    EXPECT_EQ(diagnostics.failures().get().at(record).windowID, after.id);

    // A clear for the new window drops the old window's entry altogether.
    diagnostics.setFailure(after.id, Kind::focus, std::nullopt, store);
    EXPECT_TRUE(diagnostics.failures().get().empty());
}

// Feeds two matching results in a row. Later lists override earlier ones within a result, a match
// removes a reason, and records that the second result does not mention keep what they had.
TEST_F(RecoveryDiagnosticsTest, MatchingResultsUpdateReasonsInListOrder) {
    const WindowRecordID matched{Uuid::parse("00000000-0000-4000-8000-000000000001").value()};
    const WindowRecordID pending{Uuid::parse("00000000-0000-4000-8000-000000000002").value()};
    const WindowRecordID rejected{Uuid::parse("00000000-0000-4000-8000-000000000003").value()};
    const WindowRecordID ambiguous{Uuid::parse("00000000-0000-4000-8000-000000000004").value()};
    const WindowRecordID untouched{Uuid::parse("00000000-0000-4000-8000-000000000005").value()};

    // Gives two records a reason beforehand: one that the next result will match and one that it
    // leaves out.
    WindowRecoveryResult first;
    first.pendingRecords = {{matched, WindowRecoveryReason::applicationNotRunning},
                            {untouched, WindowRecoveryReason::unstableApplicationIdentity}};
    diagnostics.recordMatchingResult(first);

    int announcements = 0;
    // Subscribed after the first result, so the two reasons set above are not counted.
    Connection counting = diagnostics.subscribeToMatchingReasons([&](const auto&) { ++announcements; });
    WindowRecoveryResult second;
    second.matches = {{matched, {}, WindowRecoveryMatchTier::exactWindowNumber, {}}};
    second.pendingRecords = {{pending, WindowRecoveryReason::applicationNotRunning}};
    second.rejections = {{rejected, {}, {WindowRecoveryReason::conflictingStrongIdentity, {}, {}}},
                         // Listed twice: the later list decides.
                         {pending, {}, {WindowRecoveryReason::candidateAlreadyMatched, {}, {}}}};
    // The evidence listed here is not what gets stored. An ambiguous record is expected to show
    // competingCandidates, whatever evidence made the candidates equal.
    second.ambiguities = {{ambiguous,
                           {},
                           WindowRecoveryMatchTier::exactWindowNumber,
                           {WindowRecoveryReason::exactTitleAndWindowType, {}, {}}}};
    diagnostics.recordMatchingResult(second);

    EXPECT_EQ(diagnostics.matchingReasons().get(),
              (RecoveryDiagnostics::MatchingReasons{
                  {pending, WindowRecoveryReason::candidateAlreadyMatched},
                  {rejected, WindowRecoveryReason::conflictingStrongIdentity},
                  {ambiguous, WindowRecoveryReason::competingCandidates},
                  {untouched, WindowRecoveryReason::unstableApplicationIdentity},
              }));
    // One for the matched record's removal, two for the pending record, which is set and then
    // overwritten by its rejection, one for the rejected record and one for the ambiguous one.
    EXPECT_EQ(announcements, 5);

    diagnostics.forgetRecord(ambiguous);
    diagnostics.forgetRecord(matched);  // nothing known: no announcement
    EXPECT_FALSE(diagnostics.matchingReasons().get().contains(ambiguous));
    // Only forgetting the ambiguous record changed anything, so the count rises by one.
    EXPECT_EQ(announcements, 6);
}

// Builds one record for each situation a report can explain, plus two that must not appear: a
// bound record without failures and a record that belongs to no project. The rows are then
// compared as a whole, including their order.
TEST_F(RecoveryDiagnosticsTest, RowsExplainEveryUnboundOrFailingProjectRecordInRecordOrder) {
    // Created in this order, so their identities ascend in this order too.
    const WindowDescriptor quiet = window(10, 1);
    const WindowDescriptor inactiveFrame = window(10, 2);
    const WindowDescriptor activeFrame = window(10, 3);
    const WindowDescriptor launchFailed = window(20, 4, "com.example.mail");
    // Its identifier stands for an application without a stable identity, which changes the advice
    // in its row.
    const WindowDescriptor unstable = window(21, 5, "unknown.21");
    const WindowDescriptor ambiguous = window(22, 6, "com.example.viewer");
    const WindowDescriptor waiting = window(23, 7, "com.example.player");
    const WindowDescriptor unassigned = window(24, 8);
    assign(quiet);
    // The only record outside the active project "school", so only its frame failure carries the
    // advice to activate the project.
    const WindowRecordID inactiveRecord = assign(inactiveFrame, "development");
    const WindowRecordID activeRecord = assign(activeFrame);
    const WindowRecordID launchRecord = assign(launchFailed);
    const WindowRecordID unstableRecord = assign(unstable);
    const WindowRecordID ambiguousRecord = assign(ambiguous);
    const WindowRecordID waitingRecord = assign(waiting);
    assign(unassigned);
    // Unassigned while still bound, then unbound below with the others. It ends up unbound like
    // the pending records, yet must not get a row because it has no project.
    ASSERT_TRUE(store.unassignWindow(unassigned.id));
    for (const WindowDescriptor* gone : {&launchFailed, &unstable, &ambiguous, &waiting, &unassigned})
        ASSERT_TRUE(store.unbindWindow(gone->id));

    // Recorded against the row order.
    diagnostics.setFailure(activeFrame.id, Kind::frame, kFrameText, store);
    // Focus, frame and visibility are recorded in this order, while the row must list visibility,
    // frame and focus. The order comes from the kind, not from the time of recording.
    diagnostics.setFailure(inactiveFrame.id, Kind::focus, "Could not focus this window.", store);
    diagnostics.setFailure(inactiveFrame.id, Kind::frame, kFrameText, store);
    diagnostics.setFailure(inactiveFrame.id, Kind::visibility, "Could not restore this window.", store);
    WindowRecoveryResult matching;
    // Both records are rejected for the same reason and both get a launch failure below, so any
    // difference between their rows comes from the application's identity. The waiting record is
    // left out on purpose and gets the fallback text.
    matching.rejections = {{launchRecord, {}, {WindowRecoveryReason::insufficientEvidence, {}, {}}},
                           {unstableRecord, {}, {WindowRecoveryReason::insufficientEvidence, {}, {}}}};
    matching.ambiguities = {{ambiguousRecord, {}, WindowRecoveryMatchTier::exactWindowNumber, {}}};
    diagnostics.recordMatchingResult(matching);

    const std::string launchText =
        "Application launch failed: com.example.launcher, code 2. Check that the application is installed "
        "and "
        "can be opened.";
    // Keyed by application identifier. For the mail application the launch text comes first and
    // the matching reason follows; for the unstable one the flag is set, but the text about its
    // missing stable ID takes the place of both.
    const RecoveryDiagnosticsReport made =
        report({{"com.example.mail", ApplicationRecoveryStatus::launchFailed("com.example.launcher", 2)},
                {"unknown.21", ApplicationRecoveryStatus::launchFailed("com.example.launcher", 2)}});

    // Reduces a report row to the values under test. The defaulted comparison lets the two lists
    // be compared in one step, covering order, flags and text together.
    struct Row {
        WindowRecordID id;
        bool isBound, isAmbiguous, launchFailed;
        std::vector<Kind> kinds;
        std::string reason;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (const RecoveryRecordDiagnostic& row : made.rows) {
        std::vector<Kind> kinds;
        // Only the kinds are copied, in the order the report lists them. Their texts are covered
        // by the joined reason.
        for (const auto& [kind, text] : row.failures) kinds.push_back(kind);
        rows.push_back({row.record.id, row.isBound, row.isAmbiguous, row.launchFailed, kinds, row.reason});
    }
    const std::vector<Row> expected = {
        {inactiveRecord,
         true,
         false,
         false,
         {Kind::visibility, Kind::frame, Kind::focus},
         "Could not restore this window. " + kFrameText + " Could not focus this window." + kActivateText},
        {activeRecord, true, false, false, {Kind::frame}, kFrameText},
        {launchRecord, false, false, true, {}, launchText + " " + kInsufficientText},
        {unstableRecord,
         false,
         false,
         true,
         {},
         "This application has no stable application ID. Its assignment cannot recover after relaunch. "
         "Assign a live window manually."},
        {ambiguousRecord, false, true, false, {}, kCompetingText},
        {waitingRecord, false, false, false, {}, kWaitingText},
    };
    EXPECT_EQ(rows, expected);
    // The quiet, inactive and active records are bound. The quiet one has no row but still counts
    // here.
    EXPECT_EQ(made.matchedCount, 3u);
    // The unbound rows: launch, unstable, ambiguous and waiting. The bound rows with failures are
    // not pending.
    EXPECT_EQ(pendingCount(made.rows), 4u);
    EXPECT_EQ(ambiguousCount(made.rows), 1u);
    // The unstable application counts too, although its row does not mention the launch.
    EXPECT_EQ(launchFailedCount(made.rows), 2u);
    // Kinds are counted across rows: frame fails for the active and the inactive record,
    // visibility for the inactive one only.
    EXPECT_EQ(failureKindCount(made.rows, Kind::frame), 2u);
    EXPECT_EQ(failureKindCount(made.rows, Kind::visibility), 1u);
}

// A launch error domain is shown only when it looks like a plain identifier. Other text is
// replaced by "System error", so a path does not end up in the message, while the code is kept.
TEST(ApplicationRecoveryStatusTest, MessagesNameOnlyPlainLaunchErrorDomains) {
    // The domain org.example_launch-1 shows that dots, underscores, hyphens and digits are
    // accepted, and -10 that a negative code is printed with its sign. The slashes and the space
    // in the path case make it fall back.
    const struct {
        ApplicationRecoveryStatus status;
        std::string text;
    } cases[] = {
        {ApplicationRecoveryStatus::waiting(), "Waiting for application windows, up to 10 seconds."},
        {ApplicationRecoveryStatus::timedOut(),
         "Recovery timed out after 10 seconds. Records remain pending; later window events can still recover "
         "them."},
        {ApplicationRecoveryStatus::notRunning(), "Application is not running. Retry recovery to launch it."},
        {ApplicationRecoveryStatus::launchFailed("org.example_launch-1", -10),
         "Application launch failed: org.example_launch-1, code -10. Check that the application is installed "
         "and can be opened."},
        {ApplicationRecoveryStatus::launchFailed("/home/user/secret path", 2),
         "Application launch failed: System error, code 2. Check that the application is installed and can "
         "be "
         "opened."},
        {ApplicationRecoveryStatus::launchFailed("", 2),
         "Application launch failed: System error, code 2. Check that the application is installed and can "
         "be "
         "opened."},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all wrong texts.
    for (const auto& testCase : cases) EXPECT_EQ(message(testCase.status), testCase.text);
}

}  // namespace
}  // namespace quorvane
