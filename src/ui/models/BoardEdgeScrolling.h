#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "async/Duration.h"
#include "async/Signal.h"
#include "async/TimerScheduling.h"
#include "model/ProjectID.h"
#include "platform/Geometry.h"

namespace quorvane {

class ProjectBoardView;

// The strip scrolls by itself while a window dragged from another application rests within 28 points of
// its left or right edge: every 0.45 s one more project column comes in on that side, until the pointer
// moves (which starts the wait again) or the first or last project is shown. The Unassigned column takes
// no part. Main thread; lives no longer than the board.
class BoardEdgeScrolling : public std::enable_shared_from_this<BoardEdgeScrolling> {
public:
    static constexpr double edgeWidth = 28;
    static constexpr Duration interval = std::chrono::milliseconds(450);

    // `scroll` brings the project's column to the strip's right edge (`trailing`) or its left edge.
    using Scroll = std::function<void(const ProjectID& project, bool trailing)>;

    static std::shared_ptr<BoardEdgeScrolling> make(ProjectBoardView& board, Scroll scroll);
    ~BoardEdgeScrolling();
    BoardEdgeScrolling(const BoardEdgeScrolling&) = delete;
    BoardEdgeScrolling& operator=(const BoardEdgeScrolling&) = delete;

private:
    BoardEdgeScrolling(ProjectBoardView& board, Scroll scroll) : board_(board), scroll_(std::move(scroll)) {}

    // The drag changed: a new pointer restarts the wait.
    void dragChanged();
    // Waits when the drag's pointer lies near an edge of the strip.
    void arm();
    // The wait ended with the pointer still there: one column more on its side, then wait again.
    void step(std::uint64_t generation);

    ProjectBoardView& board_;
    Scroll scroll_;
    Connection dragConnection_;
    bool dragging_ = false;
    Point lastPoint_{};
    std::uint64_t generation_ = 0;
    TimerToken timer_;
};

}  // namespace quorvane
