/*
 * Keeps start dates by process id under one mutex; a process not declared, or removed since, reads
 * as nullopt.
 */
#include "platform/sim/SimProcessInformation.h"

namespace quorvane {

std::optional<double> SimProcessInformation::processStartDate(std::int32_t pid) const {
    const std::lock_guard lock(mutex_);
    const auto found = startDates_.find(pid);
    if (found == startDates_.end()) return std::nullopt;
    return found->second;
}

void SimProcessInformation::setProcessStartDate(std::int32_t pid, double date) {
    const std::lock_guard lock(mutex_);
    // Replaces an earlier date, so a test can play a pid being used again.
    startDates_[pid] = date;
}

void SimProcessInformation::removeProcess(std::int32_t pid) {
    const std::lock_guard lock(mutex_);
    // Erasing a pid that is not in the map does nothing.
    startDates_.erase(pid);
}

}  // namespace quorvane
