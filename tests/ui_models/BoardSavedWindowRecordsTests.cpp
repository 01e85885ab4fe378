/*
 * Checks which saved records of a project count as disconnected and what texts a row for such a
 * record shows. The first test gives windows to projects in a real store, unbinds some of them and
 * compares the ids returned for each project with a list sorted by hand. The second changes a copy
 * of one record and builds rows from it, without going back to the store.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "store/StoreFixture.h"
#include "ui/models/BoardSavedWindowRecords.h"

namespace quorvane::testing {
namespace {

class BoardSavedWindowRecords : public StoreFixture {};

// Keeps the order it is given, so a comparison of the result also checks the sorting.
std::vector<WindowRecordID> idsOf(const std::vector<PersistedWindowRecord>& records) {
    std::vector<WindowRecordID> ids;
    for (const auto& record : records) ids.push_back(record.id);
    return ids;
}

TEST_F(BoardSavedWindowRecords, OnlyTheProjectsUnboundRecordsInIdentifierOrder) {
    std::vector<WindowDescriptor> windows;
    for (std::uint64_t hash = 1; hash <= 4; ++hash) windows.push_back(makeWindow(10, hash));
    std::vector<WindowRecordID> school;
    for (const auto& window : windows) school.push_back(assign(window));
    const WindowRecordID other = assign(makeWindow(11, 9), "development");
    const WindowRecordID unassigned = assign(makeWindow(12, 9));
    // Calling `makeWindow` again with the same arguments yields the same window id, so the window
    // need not be kept in a variable. The `unbindWindow` calls below rely on this too.
    ASSERT_TRUE(store->unassignWindow(makeWindow(12, 9).id).hasValue());
    ASSERT_EQ(store->record(unassigned)->membership, WindowMembership::unassigned());

    // Four school records exist by now, but their windows are still bound, so none of them is
    // disconnected.
    EXPECT_TRUE(disconnectedWindowRecords(*store, pid("school")).empty());

    // Windows 3, 1 and 0 close (unbound); window 2 stays live; the development and unassigned windows close
    // too.
    for (std::size_t index : {3u, 1u, 0u}) store->unbindWindow(windows[index].id);
    store->unbindWindow(makeWindow(11, 9).id);
    store->unbindWindow(makeWindow(12, 9).id);

    // Index 2 is left out because its window stays bound. The ids are sorted by their UUID text,
    // since neither the order of assignment nor that of closing (3, 1, 0) decides the result.
    std::vector<WindowRecordID> expected{school[0], school[1], school[3]};
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.rawValue.uuidString() < b.rawValue.uuidString(); });
    EXPECT_EQ(idsOf(disconnectedWindowRecords(*store, pid("school"))), expected);
    EXPECT_EQ(idsOf(disconnectedWindowRecords(*store, pid("development"))),
              std::vector<WindowRecordID>{other});
    // The unassigned record is unbound as well, so being unbound is not enough: it must not turn
    // up under any project.
    for (const auto& project : store->projects().get()) {
        for (const auto& record : disconnectedWindowRecords(*store, project.id))
            EXPECT_NE(record.id, unassigned);
    }
}

TEST_F(BoardSavedWindowRecords, RowTextsFallBackToSavedWindow) {
    PersistedWindowRecord record = recordOf(assign(makeWindow(10, 1)));
    record.fingerprint.normalizedTitle = "Quarterly report";
    BoardSavedRecordRow row = boardSavedRecordRow(record);
    EXPECT_EQ(row.help(), "Quarterly report \u2014 Disconnected");
    EXPECT_EQ(row.forgetAccessibilityLabel(), "Forget saved window: Quarterly report");
    EXPECT_EQ(row.bundleIdentifier, "com.example.editor");

    record.fingerprint.normalizedTitle.reset();
    row = boardSavedRecordRow(record);
    EXPECT_EQ(row.title, "Saved window");
    EXPECT_EQ(row.help(), "Saved window \u2014 Disconnected");
    EXPECT_STREQ(forgetDisconnectedWindowsSymbol(true), "hourglass");
    EXPECT_STREQ(forgetDisconnectedWindowsSymbol(false), "xmark.circle");
}

}  // namespace
}  // namespace quorvane::testing
