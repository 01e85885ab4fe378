#pragma once

#include <memory>
#include <mutex>

#include "async/CancellationToken.h"

namespace quorvane {

// The admission to write window frames. Whoever admits geometry work hands it a lease, shared by
// reference; the work tests `isValid` after every suspension and before every frame write and stops
// once the lease is closed. A lease is open when created and closes once and for ever: admission is
// renewed by creating a new lease, never by reopening one, and a holder can tell whether its lease is
// still the current one by comparing the pointers. Thread safe; closing never waits for holders.
class GeometryWriteLease {
public:
    GeometryWriteLease() = default;
    GeometryWriteLease(const GeometryWriteLease&) = delete;
    GeometryWriteLease& operator=(const GeometryWriteLease&) = delete;

    bool isValid() const {
        std::lock_guard lock(mutex_);
        return valid_;
    }

    void invalidate() {
        std::lock_guard lock(mutex_);
        valid_ = false;
    }

private:
    mutable std::mutex mutex_;
    bool valid_ = true;
};

// An absent lease admits always.
inline bool isAbsentOrValid(const std::shared_ptr<GeometryWriteLease>& lease) {
    return lease == nullptr || lease->isValid();
}

// Closes `lease` when `token` is cancelled (at once when it already is), while the registration lives.
[[nodiscard]] inline CancellationRegistration invalidateOnCancel(const CancellationToken& token,
                                                                 std::shared_ptr<GeometryWriteLease> lease) {
    return token.onCancel([lease = std::move(lease)] { lease->invalidate(); });
}

}  // namespace quorvane
