#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"

namespace quorvane {

// The observation that last changed what is known about a window's sizes.
struct ApplicationSizeEvidence {
    enum class Source {
        settledResizeRefusal,   // the write was reported failed and the window settled at another size
        settledAcceptedResize,  // the write was reported applied and the window took the size
    };
    enum class Confidence { conservativeBound };

    WindowRecordID recordID;
    // The window's binding lifetime when the evidence was recorded.
    std::optional<Uuid> bindingLifetime;
    Rect requested;
    Rect observed;
    Source source = Source::settledAcceptedResize;
    Confidence confidence = Confidence::conservativeBound;
    // The revision the constraints have once the recording call has finished.
    std::uint64_t revision = 0;
};

// The window sizes learned from layouts that were really applied, per live window. Sizes are learned
// only from settled frames, guarded by the window's record binding and binding lifetime, and forgotten
// when the window goes or is bound anew. One object is shared for the life of the process (main thread
// only); the planner makes short-lived empty ones for its own negotiation.
//
// Invariants: no all-zero size entry; a maximum request exactly where a maximum size is; a record for
// every window with a learned size. A size component of 0 means "not known" in that dimension.
class LayoutSizeConstraints {
public:
    LayoutSizeConstraints() = default;
    LayoutSizeConstraints(const LayoutSizeConstraints&) = delete;
    LayoutSizeConstraints& operator=(const LayoutSizeConstraints&) = delete;

    // The smallest size each window is known to take.
    const std::unordered_map<WindowIdentifier, Size>& minimumSizes() const { return minimumSizes_; }
    // The largest size each window is known to take.
    const std::unordered_map<WindowIdentifier, Size>& maximumSizes() const { return maximumSizes_; }
    // The largest size a layout asked for and the window refused to reach.
    const std::unordered_map<WindowIdentifier, Size>& maximumRequests() const { return maximumRequests_; }
    // Raised whenever a learned size is added, changed or dropped; only grows.
    std::uint64_t revision() const { return revision_; }
    const std::unordered_map<WindowIdentifier, ApplicationSizeEvidence>& evidence() const {
        return evidence_;
    }
    // The record each window was bound to when its sizes were last learned.
    const std::unordered_map<WindowIdentifier, WindowRecordID>& records() const { return records_; }
    // The binding lifetimes supplied by the last reconciliation that supplied them.
    const std::unordered_map<WindowIdentifier, Uuid>& lifetimes() const { return lifetimes_; }

    // Forgets what was learned about windows that are gone, bound to another record, or bound anew (a
    // new binding lifetime) since the last reconciliation; the two maps are compared only when given.
    // Raises the revision once per window that loses a learned size.
    void reconcile(const std::vector<WindowDescriptor>& windows,
                   const std::optional<std::unordered_map<WindowIdentifier, WindowRecordID>>& records,
                   const std::optional<std::unordered_map<WindowIdentifier, Uuid>>& lifetimes);

    // Drops the learned minimums of the given windows (minimums found too large); one revision step
    // when anything was dropped.
    void forgetMinimumSizes(const std::unordered_set<WindowIdentifier>& windows);

    // Learns from the settled frames of one finished run: a refused write raises a minimum or sets a
    // maximum, an accepted one lowers a minimum or clears a maximum it went past. True when a learned
    // size changed (one revision step per call).
    bool recordEvidence(const std::vector<ProjectLayoutWindowResult>& windowResults,
                        const std::vector<DisplayLayoutPlan>& displayPlans);

private:
    void forgetWindow(const WindowIdentifier& window);

    std::unordered_map<WindowIdentifier, Size> minimumSizes_;
    std::unordered_map<WindowIdentifier, Size> maximumSizes_;
    std::unordered_map<WindowIdentifier, Size> maximumRequests_;
    std::uint64_t revision_ = 0;
    std::unordered_map<WindowIdentifier, ApplicationSizeEvidence> evidence_;
    std::unordered_map<WindowIdentifier, WindowRecordID> records_;
    std::unordered_map<WindowIdentifier, Uuid> lifetimes_;
};

}  // namespace quorvane
