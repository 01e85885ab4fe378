/*
 * Builds the miniature of one project tile and keeps it in step with the board. A follower reruns
 * one refresh closure, which hands the preview its inputs, display menu and appearance and then
 * publishes its frames. Those frames go into two maps in the board's state that other miniatures
 * also write to, so a shared record of published keys lets this one replace or withdraw its own
 * entries without touching the rest.
 */
#include "ui/board/BoardTileMiniature.h"

#include <unordered_map>
#include <vector>

#include "app/AppRuntimeController.h"
#include "ui/board/BoardFramePublisher.h"
#include "ui/board/BoardModelFollower.h"
#include "ui/board/ProjectSpatialPreviewWidget.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/ProjectTilePreview.h"

namespace quorvane {
namespace {

// Replaces in `map` the entries published last time (`keys`) with `next`; false when nothing changes.
template <class Key>
bool replaceOwnFrames(std::unordered_map<Key, Rect>& map, std::vector<Key>& keys,
                      const std::unordered_map<Key, Rect>& next) {
    // With A and B published before and a `next` of B unchanged plus C, A is erased, B is skipped,
    // C is inserted and the result is true.
    bool changed = false;
    for (const Key& key : keys) {
        if (!next.contains(key)) changed |= map.erase(key) > 0;
    }
    keys.clear();
    for (const auto& [key, frame] : next) {
        keys.push_back(key);
        auto [at, inserted] = map.try_emplace(key, frame);
        if (!inserted && at->second == frame) continue;
        at->second = frame;
        changed = true;
    }
    return changed;
}

// The miniature's share of the board's monitor and snap frames; other miniatures own the rest.
class MiniatureFrames {
public:
    void publish(ProjectBoardView& board, const std::unordered_map<BoardMonitorTarget, Rect>& monitors,
                 const std::unordered_map<WindowIdentifier, Rect>& snaps) {
        // Works on copies, so the board is updated only when an entry differs.
        auto monitorFrames = board.state().monitorFrames;
        auto snapFrames = board.state().snapFrames;
        const bool monitorsChanged = replaceOwnFrames(monitorFrames, monitorKeys_, monitors);
        const bool snapsChanged = replaceOwnFrames(snapFrames, snapKeys_, snaps);
        if (!monitorsChanged && !snapsChanged) return;
        board.update([&](ProjectBoardState& state) {
            state.monitorFrames = std::move(monitorFrames);
            state.snapFrames = std::move(snapFrames);
        });
    }

    // With empty maps every key recorded earlier counts as dropped, so publish() erases them all.
    void withdraw(ProjectBoardView& board) { publish(board, {}, {}); }

private:
    std::vector<BoardMonitorTarget> monitorKeys_;
    std::vector<WindowIdentifier> snapKeys_;
};

}  // namespace

QWidget* makeBoardTileMiniature(ProjectBoardView& board, const VirtualProject& project) {
    auto* preview = new ProjectSpatialPreviewWidget(board.runtime().collaborators().main);
    preview->interaction().setActions(projectTilePreviewActions(board, project.id));
    // Both publisher callbacks share this record, so the withdrawal knows the keys of the last
    // publish.
    auto frames = std::make_shared<MiniatureFrames>();
    auto* publisher = new BoardFramePublisher(
        *preview,
        [preview, &board, frames](QWidget& root) {
            preview->setBoardRoot(&root);
            frames->publish(board, preview->interaction().monitorFrames(),
                            preview->interaction().snapFrames());
        },
        [&board, frames] { frames->withdraw(board); });
    // The closure copies the project, so later refreshes don't depend on the caller's reference.
    // Publishing comes last so that the frames are read after the current inputs are set.
    const auto refresh = [preview, &board, project, publisher] {
        preview->interaction().setInputs(projectTilePreviewInputs(board, project));
        preview->interaction().setDisplayMenu(projectTilePreviewDisplaySnapshot(board),
                                              projectTileCanMoveToDisplay(board));
        preview->setAppearance(board.isDarkAppearance(), board.environment().reduceMotion);
        preview->refresh();
        publisher->publish();
    };
    new BoardModelFollower(preview, board, refresh);
    refresh();
    return preview;
}

}  // namespace quorvane
