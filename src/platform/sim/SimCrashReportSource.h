#pragma once

#include <optional>
#include <string>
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
};

}  // namespace quorvane
