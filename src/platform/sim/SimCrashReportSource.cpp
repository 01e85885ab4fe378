/*
 * Serves crash reports from a list the test fills, noting the id and thread of each read, even one
 * that returns nothing.
 */
#include "platform/sim/SimCrashReportSource.h"

namespace quorvane {

std::vector<CrashReportCandidate> SimCrashReportSource::candidates(WallTime after) {
    std::vector<CrashReportCandidate> found;
    for (const auto& report : reports)
        if (report.candidate.modifiedAt > after) found.push_back(report.candidate);
    return found;
}

std::optional<std::string> SimCrashReportSource::read(const CrashReportCandidate& candidate,
                                                      std::size_t maximumSize) {
    reads.push_back(candidate.id);
    {
        const std::lock_guard lock(mutex_);
        readingThreads_.push_back(std::this_thread::get_id());
    }
    for (const auto& report : reports) {
        if (report.candidate != candidate) continue;
        // The limit is inclusive: with a maximum of 10, ten bytes are returned and eleven are
        // refused.
        if (!report.text || report.text->size() > maximumSize) return std::nullopt;
        return report.text;
    }
    return std::nullopt;
}

}  // namespace quorvane
