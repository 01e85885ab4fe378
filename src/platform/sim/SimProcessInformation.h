/*
 * Holds a fixed own pid and a locked map of start dates that tests edit while other threads may
 * read.
 */
#pragma once

#include <map>
#include <mutex>

#include "platform/ProcessInformationReading.h"

namespace quorvane {

// Processes the test declares. Thread safe.
class SimProcessInformation final : public ProcessInformationReading {
public:
    // The own pid gets no start date by itself: `processStartDate(1000)` is nullopt until a test
    // sets one.
    explicit SimProcessInformation(std::int32_t ownPid = 1000) : ownPid_(ownPid) {}

    std::int32_t ownPid() const override { return ownPid_; }
    std::optional<double> processStartDate(std::int32_t pid) const override;

    void setProcessStartDate(std::int32_t pid, double date);
    void removeProcess(std::int32_t pid);

private:
    // Never changes after construction, so `ownPid` reads it without the lock.
    const std::int32_t ownPid_;
    // Mutable so that the const `processStartDate` can lock it.
    mutable std::mutex mutex_;
    std::map<std::int32_t, double> startDates_;
};

}  // namespace quorvane
