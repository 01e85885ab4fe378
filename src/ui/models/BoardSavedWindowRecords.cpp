/*
 * Lists a project's saved windows that have no running window and lets the board forget them. Rows
 * are computed afresh from the store on each call, so nothing here caches them. Forgetting sets
 * busy flags in the board's state, hands the identifiers to the workspace controller through the
 * operation runner, and supplies a callback that clears the flags.
 */
#include "ui/models/BoardSavedWindowRecords.h"

#include <algorithm>

#include "app/AppRuntimeController.h"
#include "store/ProjectStore.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::vector<PersistedWindowRecord> disconnectedWindowRecords(const ProjectStore& store,
                                                             const ProjectID& project) {
    const auto& bound = store.windowIDByRecordID().get();
    const WindowMembership membership = WindowMembership::project(project);
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : store.recordsByID().get()) {
        // A record bound to a window identifier has its window running, so it is left out.
        if (record.membership == membership && !bound.contains(id)) records.push_back(record);
    }
    // Byte order of the identifiers is the order of their upper-case UUID texts.
    std::sort(records.begin(), records.end(),
              [](const PersistedWindowRecord& a, const PersistedWindowRecord& b) { return a.id < b.id; });
    return records;
}

std::string BoardSavedRecordRow::help() const {
    return title + " \u2014 Disconnected";
}

std::string BoardSavedRecordRow::forgetAccessibilityLabel() const {
    return "Forget saved window: " + title;
}

BoardSavedRecordRow boardSavedRecordRow(const PersistedWindowRecord& record) {
    // The fallback title applies only when no title was stored; a stored empty title stays empty.
    return {record.id, record.fingerprint.normalizedTitle.value_or("Saved window"),
            record.fingerprint.bundleIdentifier};
}

BoardSavedRecordsModel::BoardSavedRecordsModel(ProjectBoardView& board) : board_(board), operations_(board) {}

std::vector<BoardSavedRecordRow> BoardSavedRecordsModel::rows(const ProjectID& project) const {
    std::vector<BoardSavedRecordRow> rows;
    for (const auto& record : disconnectedWindowRecords(board_.runtime().projectStore(), project))
        rows.push_back(boardSavedRecordRow(record));
    return rows;
}

bool BoardSavedRecordsModel::showsForgetAll(const ProjectID& project) const {
    return !board_.isPlacementOnly() && !rows(project).empty();
}

bool BoardSavedRecordsModel::canForget() const {
    return board_.canForgetRecords();
}

const char* BoardSavedRecordsModel::forgetAllSymbol() const {
    return forgetDisconnectedWindowsSymbol(board_.state().forgettingAllRecords);
}

void BoardSavedRecordsModel::forget(std::vector<WindowRecordID> records, bool all) {
    // Checked before any state changes, so a refused request leaves flags and message as they
    // were.
    if (!board_.canForgetRecords()) return;
    // The flags go up before the operation starts, which lets the board show it as busy; `all`
    // also selects the hourglass symbol.
    board_.update([all](ProjectBoardState& state) {
        state.forgettingRecords = true;
        state.forgettingAllRecords = all;
        state.working = true;
        state.message.reset();
    });
    WorkspaceController& workspace = board_.runtime().workspace();
    // The closure owns the identifiers and moves them out when run, so it is good for one call.
    // The workspace is held by reference and must outlive the operation.
    operations_.start(
        [&workspace, records = std::move(records)]() mutable {
            return workspace.forgetSavedWindows(std::move(records));
        },
        "",
        [](ProjectBoardState& state) {
            state.working = false;
            state.forgettingRecords = false;
            state.forgettingAllRecords = false;
        });
}

// The identifiers are collected up front, so a record that becomes disconnected later is not
// included.
void BoardSavedRecordsModel::forgetAll(const ProjectID& project) {
    std::vector<WindowRecordID> records;
    for (const auto& row : rows(project)) records.push_back(row.id);
    forget(std::move(records), true);
}

}  // namespace quorvane
