#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CrashReportSourcing.h"

namespace quorvane {

// Crash reports in memory. A report without text cannot be read.
class SimCrashReportSource final : public CrashReportSourcing {
public:
    struct Report {
        CrashReportCandidate candidate;
        std::optional<std::string> text;
    };

    std::vector<CrashReportCandidate> candidates(WallTime after) override;
    std::optional<std::string> read(const CrashReportCandidate& candidate, std::size_t maximumSize) override;

    std::vector<Report> reports;
    std::vector<std::string> reads;  // the ids read, in order
    // The threads that read, in order.
    std::vector<std::thread::id> readingThreads() const {
        const std::lock_guard lock(mutex_);
        return readingThreads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> readingThreads_;
};

}  // namespace quorvane
