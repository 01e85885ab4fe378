/*
 * Completes each preparation with a null transition, leaving the requests and the lease unused.
 */
#include "layout/WindowSnapshotAnimator.h"

namespace quorvane {

Task<std::shared_ptr<WindowSnapshotTransition>> WindowSnapshotAnimator::prepareTransition(
    std::vector<WindowFrameRequest>, std::shared_ptr<GeometryWriteLease>) {
    co_return nullptr;
}

}  // namespace quorvane
