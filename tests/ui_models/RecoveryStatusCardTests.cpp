#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/ApplicationRecoveryFixture.h"
#include "ui/models/DateTimeText.h"
#include "ui/models/RecoveryStatusActions.h"
#include "ui/models/RecoveryStatusCardContent.h"

namespace quorvane::testing {
namespace {

std::string dayText(double date) {
    return "day " + std::to_string(static_cast<long long>(date));
}

// The card over the saved workspace of the application recovery rig: A runs again without windows and B
// does not run, so every saved record is pending.
class RecoveryStatusCard : public ApplicationRecoverySim {
protected:
    RecoveryStatusCardContent content(bool runtimeIsReady = true, RecoveryStatusViewState view = {}) {
        return recoveryStatusCardContent({store(), rig.recovery, *recovery, controller()}, runtimeIsReady,
                                         view, dayText);
    }
    std::vector<std::string> rowTitles(const RecoveryStatusCardContent& card) {
        std::vector<std::string> titles;
        for (const auto& section : card.sections)
            for (const auto& row : section.rows) titles.push_back(section.name + ": " + row.title);
        return titles;
    }
    void finishAction() {
        drive([&] { return !actions->state().get().isPerformingAction; });
    }
    std::shared_ptr<RecoveryStatusActions> actions =
        RecoveryStatusActions::make({rig.mutations, *recovery, controller(), main});
};

TEST_F(RecoveryStatusCard, GroupsPendingRecordsByProjectAndOffersTheirActions) {
    openSavedWorkspace();
    const RecoveryStatusCardContent card = content();
    EXPECT_EQ(card.stateLabel, "Workspace ready");
    EXPECT_FALSE(card.showsProgress);
    EXPECT_EQ(card.stateText, "Workspace is usable with unresolved records. Review the windows below.");
    EXPECT_FALSE(card.stateTextWarns);
    EXPECT_EQ(card.counts, (RecoveryStatusCounts{0, 5, 0, 0, 0, 0}));
    EXPECT_FALSE(card.actionsDisabled);
    ASSERT_EQ(card.sections.size(), 2u);
    EXPECT_EQ(card.sections[0].projectID, school);
    EXPECT_EQ(card.sections[1].projectID, development);
    EXPECT_EQ(card.sections[1].rows.size(), 1u);
    // Titles are kept normalised.
    EXPECT_EQ(card.sections[1].rows[0].title, "a two");
    EXPECT_EQ(card.sections[0].rows.size(), 4u);
    for (const auto& section : card.sections)
        for (const auto& row : section.rows) {
            EXPECT_EQ(row.clearTitle, "Forget Pending Assignment");
            EXPECT_EQ(row.clearHelp,
                      "Forget this pending assignment. No live window is identified, so no exclusion can be "
                      "saved.");
            EXPECT_EQ(row.lastSeen.rfind("Last seen: day ", 0), 0u) << row.lastSeen;
            // Only the record of an application without a stable identifier cannot be retried.
            EXPECT_EQ(row.retryEnabled, row.bundleIdentifier != "unknown.42") << row.bundleIdentifier;
            EXPECT_TRUE(row.clearEnabled);
        }

    // Paused runtime: the summary says so and every button is disabled, the rows stay.
    const RecoveryStatusCardContent paused = content(false);
    EXPECT_EQ(paused.stateText, "Workspace actions are paused until a window manager is running.");
    EXPECT_TRUE(paused.actionsDisabled);
    EXPECT_EQ(rowTitles(paused), rowTitles(card));
    for (const auto& section : paused.sections)
        for (const auto& row : section.rows) EXPECT_FALSE(row.retryEnabled || row.clearEnabled);
    EXPECT_TRUE(content(true, {std::nullopt, true}).actionsDisabled);
}

TEST_F(RecoveryStatusCard, EmptyWorkspaceHasNoSectionsAndSaysSo) {
    open();
    const RecoveryStatusCardContent card = content();
    EXPECT_EQ(card.stateText, "No saved assignments to recover.");
    // The new workspace is saved by now: the load message says so beside the save status.
    EXPECT_EQ(card.saveStateText, "Workspace saved locally.");
    EXPECT_EQ(card.loadMessage, "Started a new workspace and saved it locally.");
    EXPECT_FALSE(card.loadMessageWarns);
    EXPECT_EQ(card.counts, RecoveryStatusCounts{});
    EXPECT_TRUE(card.sections.empty());
    EXPECT_EQ(card.saveSymbol, "internaldrive");
    EXPECT_FALSE(card.saveFailureCaption);
}

TEST_F(RecoveryStatusCard, AFailedForgetShowsTheSaveErrorThreeWaysAndTheActionError) {
    openSavedWorkspace();
    becomeReady();
    const WindowRecordID forgotten = content().sections[1].rows[0].recordID;
    rig.replacer.failingWrites = 1;
    actions->clearAssignment(forgotten);
    EXPECT_TRUE(actions->state().get().isPerformingAction);
    EXPECT_TRUE(content(true, actions->state().get()).actionsDisabled);
    // A second action while one runs is not started.
    actions->retrySave();
    finishAction();
    const RecoveryStatusCardContent failed = content(true, actions->state().get());
    EXPECT_FALSE(actions->state().get().isPerformingAction);
    ASSERT_TRUE(failed.actionError);
    EXPECT_EQ(failed.actionError->rfind("Could not finish or save this change. ", 0), 0u)
        << *failed.actionError;
    EXPECT_EQ(failed.saveSymbol, "exclamationmark.triangle");
    ASSERT_TRUE(failed.saveFailureCaption);
    EXPECT_EQ(failed.saveFailureCaption->rfind("Changes may not survive relaunch. ", 0), 0u);
    EXPECT_EQ(failed.saveStateText, "Workspace save failed.");
    // The record is gone from the store although its save failed.
    EXPECT_EQ(failed.counts.pending, 4u);

    // "Retry save" clears the action error when it starts and the save error when it succeeds.
    actions->retrySave();
    EXPECT_FALSE(actions->state().get().actionError);
    finishAction();
    const RecoveryStatusCardContent saved = content(true, actions->state().get());
    EXPECT_FALSE(saved.actionError);
    EXPECT_FALSE(saved.saveFailureCaption);
    EXPECT_EQ(saved.saveSymbol, "internaldrive");
    EXPECT_EQ(saved.saveStateText, "Workspace saved locally.");
    EXPECT_EQ(saved.lastSaveText.rfind("Last successful save: day ", 0), 0u) << saved.lastSaveText;
}

TEST_F(RecoveryStatusCard, RetriesReachApplicationRecovery) {
    openSavedWorkspace();
    becomeReady();
    EXPECT_EQ(content().retryReport, std::nullopt);
    actions->retryActiveProject();
    EXPECT_EQ(content().retryReport, "Retrying org.example.A, org.example.B\u2026");
    settle();
    EXPECT_EQ(launcher->launches, std::vector<std::string>{appB});
    EXPECT_FALSE(actions->state().get().actionError);
    drive([&] { return !recovery->isDraining() && recovery->launchTaskCount() == 0; });
    // A runs without windows; B is not installed. Whether B's start has failed when its pass ends (the
    // report's last words) depends on the threads.
    const std::string report = content().retryReport.value_or("");
    EXPECT_TRUE(
        report.starts_with("Retried org.example.A: 3 saved windows still not matched. Retried "
                           "org.example.B: 1 saved window still not matched; the application "))
        << report;
}

TEST(RecoveryDateText, AbbreviatedDateAndStandardTime) {
    // 2001-01-02 03:04:05 UTC.
    const double date = 86400 + 3 * 3600 + 4 * 60 + 5;
    EXPECT_EQ(abbreviatedDateTimeText(date, "en_US", "UTC"), "Jan 2, 2001, 3:04:05\u202FAM");
    EXPECT_EQ(abbreviatedDateTimeText(date, "de_DE", "Europe/Berlin"), "02.01.2001, 04:04:05");
}

}  // namespace
}  // namespace quorvane::testing
