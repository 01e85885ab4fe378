#pragma once

#include <string>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/ProjectID.h"
#include "ui/models/BoardOperations.h"

namespace quorvane {

class ProjectBoardView;
class ProjectStore;

// The remembered windows of a project whose window is not running now, in the program-wide record order
// (the record identifier's UUID text, ascending). Unassigned records never show on the board.
std::vector<PersistedWindowRecord> disconnectedWindowRecords(const ProjectStore& store,
                                                             const ProjectID& project);

// What the board shows for a disconnected record.
struct BoardSavedRecordRow {
    WindowRecordID id;
    std::string title;
    std::string bundleIdentifier;

    // The title, then " — Disconnected".
    std::string help() const;
    // "Forget saved window: " and the title.
    std::string forgetAccessibilityLabel() const;

    friend bool operator==(const BoardSavedRecordRow&, const BoardSavedRecordRow&) = default;
};

BoardSavedRecordRow boardSavedRecordRow(const PersistedWindowRecord& record);

inline constexpr const char* kForgetDisconnectedWindowsTitle = "Forget disconnected windows";
inline constexpr const char* kForgetDisconnectedWindowsHelp =
    "Forget all disconnected windows in this project";
inline constexpr const char* kForgetSavedWindowHelp = "Forget saved window";
inline constexpr const char* kDisconnectedLabel = "Disconnected";

// The symbol of the forget-all button: an hourglass while a forget-all runs.
inline const char* forgetDisconnectedWindowsSymbol(bool forgettingAll) {
    return forgettingAll ? "hourglass" : "xmark.circle";
}

// A project tile's disconnected records and the forget buttons over the board's state. Main thread.
class BoardSavedRecordsModel {
public:
    explicit BoardSavedRecordsModel(ProjectBoardView& board);

    std::vector<BoardSavedRecordRow> rows(const ProjectID& project) const;
    // The forget-all button shows above a tile with at least one disconnected record, never on a
    // placement-only board.
    bool showsForgetAll(const ProjectID& project) const;
    // Every forget button is enabled exactly while the board can forget records.
    bool canForget() const;
    const char* forgetAllSymbol() const;

    // Forgets the records for good through the workspace controller; `all` marks a forget-all. Nothing
    // happens while the board cannot forget records.
    void forget(std::vector<WindowRecordID> records, bool all);
    void forgetAll(const ProjectID& project);

private:
    ProjectBoardView& board_;
    BoardOperationRunner operations_;
};

}  // namespace quorvane
