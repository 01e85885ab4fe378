/*
 * Keeps a chain of one-shot timers going while an external drag rests near a side of the strip. A
 * drag change or a finished scroll calls arm(), which reads the pointer and schedules step();
 * step() reads everything again, scrolls by one column and arms the next wait. `generation_` ties
 * each timer to the wait that started it. The callbacks hold weak pointers, so instances have to
 * come from make(), which also subscribes to the drag.
 */
#include "ui/models/BoardEdgeScrolling.h"

#include <optional>
#include <vector>

#include "app/AppRuntimeController.h"
#include "store/ProjectStore.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardExternalDrag.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

enum class Edge { none, left, right };

// For a strip from 0 to 400, x above 372 is right, x below 28 is left, and 28 and 372 themselves
// are neither. In a strip so narrow that the zones overlap, right wins.
Edge edgeAt(const Rect& canvas, Point p) {
    if (canvas.isNull() || !canvas.contains(p)) return Edge::none;
    if (p.x > canvas.maxX() - BoardEdgeScrolling::edgeWidth) return Edge::right;
    if (p.x < canvas.minX() + BoardEdgeScrolling::edgeWidth) return Edge::left;
    return Edge::none;
}

}  // namespace

std::shared_ptr<BoardEdgeScrolling> BoardEdgeScrolling::make(ProjectBoardView& board, Scroll scroll) {
    std::shared_ptr<BoardEdgeScrolling> scrolling(new BoardEdgeScrolling(board, std::move(scroll)));
    if (const auto& drag = board.externalDrag()) {
        const std::weak_ptr<BoardEdgeScrolling> weak = scrolling;
        // Subscribing happens here and not in the constructor, because a weak pointer needs the
        // shared owner to exist first.
        scrolling->dragConnection_ = drag->subscribe([weak] {
            if (const auto self = weak.lock()) self->dragChanged();
        });
        // Picks up a drag that was already under way before the subscription.
        scrolling->dragChanged();
    }
    return scrolling;
}

BoardEdgeScrolling::~BoardEdgeScrolling() {
    timer_.cancel();
}

void BoardEdgeScrolling::dragChanged() {
    const auto& drag = board_.externalDrag();
    const bool dragging = drag && drag->windowID().has_value();
    const Point point = drag ? drag->screenPoint() : Point{};
    // A notification that changes neither value must not restart the wait, or repeated ones could
    // hold off scrolling forever.
    if (dragging == dragging_ && point == lastPoint_) return;
    dragging_ = dragging;
    lastPoint_ = point;
    arm();
}

void BoardEdgeScrolling::arm() {
    timer_.cancel();
    // Raised before the early returns, so leaving the edge also invalidates a step that was
    // already queued when the timer was cancelled.
    const std::uint64_t generation = ++generation_;
    const auto& drag = board_.externalDrag();
    if (!drag || !drag->windowID()) return;
    const Point p = board_.dragAndDrop().boardPointFromScreen(drag->screenPoint());
    if (edgeAt(board_.state().canvasFrame, p) == Edge::none) return;
    const auto& c = board_.runtime().collaborators();
    const std::weak_ptr<BoardEdgeScrolling> weak = weak_from_this();
    timer_ = c.timers.scheduleAfter(interval, c.main, [weak, generation] {
        if (const auto self = weak.lock()) self->step(generation);
    });
}

void BoardEdgeScrolling::step(std::uint64_t generation) {
    if (generation != generation_) return;  // the pointer moved meanwhile
    const auto& drag = board_.externalDrag();
    if (!drag || !drag->windowID()) return;
    const ProjectBoardState& state = board_.state();
    const Rect& canvas = state.canvasFrame;
    const Edge edge = edgeAt(canvas, board_.dragAndDrop().boardPointFromScreen(drag->screenPoint()));
    if (edge == Edge::none) return;

    // The columns at least 28 points of which show in the strip, by position in the project list.
    const std::vector<VirtualProject> projects = board_.runtime().projectStore().projects().get();
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t index = 0; index < projects.size(); ++index) {
        const auto frame = state.projectFrames.find(projects[index].id);
        if (frame == state.projectFrames.end()) continue;
        const Rect shown = frame->second.intersection(canvas);
        if (shown.isNull() || shown.size.width <= edgeWidth) continue;
        if (!first) first = index;
        last = index;
    }
    if (!first || !last) return;
    std::optional<std::size_t> target;
    // With five projects and columns 1 to 3 showing, the right edge brings in 4 and the left edge
    // 0; at either end of the list no target remains and the chain stops.
    if (edge == Edge::right && *last + 1 < projects.size()) target = *last + 1;
    if (edge == Edge::left && *first > 0) target = *first - 1;
    if (!target) return;
    // The list above is a copy, so this identifier stays valid whatever the scroll changes. If
    // scrolling itself causes a drag change, that has already armed a new wait under a higher
    // generation.
    scroll_(projects[*target].id, edge == Edge::right);
    // The strip moved under the pointer: the pointer, read again, decides whether to go on.
    if (generation == generation_) arm();
}

}  // namespace quorvane
