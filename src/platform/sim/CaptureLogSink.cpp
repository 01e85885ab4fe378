/*
 * Collects log entries in a vector behind a mutex.
 */
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {

void CaptureLogSink::write(const LogEntry& entry) {
    const std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> CaptureLogSink::entries() const {
    const std::lock_guard lock(mutex_);
    // The copy is made under the lock, so later writes do not touch the caller's vector.
    return entries_;
}

void CaptureLogSink::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace quorvane
