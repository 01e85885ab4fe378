#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "async/WallTime.h"

namespace quorvane {

// One crash report of this application, as its source lists it.
struct CrashReportCandidate {
    std::string id;  // what the source reads it by
    WallTime modifiedAt;

    friend bool operator==(const CrashReportCandidate&, const CrashReportCandidate&) = default;
};

// Where the platform keeps reports of this application's crashes. Main thread.
//
// A report is UTF-8 text: a header line holding a JSON object ("bug_type" "309" for a crash,
// "app_version", "build_version", optionally "bundleID" and "os_version"), a line feed, then the body, a
// JSON object ("exception" with "type" and "signal", "termination" with "indicator", "asi" notes,
// "cpuType", "faultingThread", "threads" with "frames", "usedImages" with "name").
class CrashReportSourcing {
public:
    virtual ~CrashReportSourcing() = default;

    // This application's reports modified strictly after `after`, in any order.
    virtual std::vector<CrashReportCandidate> candidates(WallTime after) = 0;
    // The report's text; none when it cannot be read or holds more than `maximumSize` bytes.
    virtual std::optional<std::string> read(const CrashReportCandidate& candidate,
                                            std::size_t maximumSize) = 0;
};

}  // namespace quorvane
