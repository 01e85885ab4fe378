#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/BuildInfo.h"
#include "app/FeedbackDraft.h"
#include "async/Observable.h"
#include "async/WallTime.h"
#include "platform/CrashReportSourcing.h"

namespace quorvane {

class UserDefaultsStoring;

// The short summary of a crash report offered after a crash.
struct CrashSummary {
    WallTime capturedAt;  // when the report was written
    std::string text;

    friend bool operator==(const CrashSummary&, const CrashSummary&) = default;
};

// The running application's identity, which a report must match to be offered.
struct CrashReportBuild {
    std::string bundleIdentifier;
    std::string version;
    std::string build;

    friend bool operator==(const CrashReportBuild&, const CrashReportBuild&) = default;

    static CrashReportBuild current(const BuildInfo& info);
};

// Offers the newest unacknowledged crash report of the running version and build as a short summary
// with home folders redacted, quoting the last fatal reason when that was written within 10 minutes of
// the crash. Acknowledging moves the acknowledgement time past the report and deletes the reason file.
// Main thread.
class CrashReportCenter {
public:
    CrashReportCenter(std::shared_ptr<CrashReportSourcing> source, UserDefaultsStoring& defaults,
                      std::filesystem::path reasonFile, std::function<WallTime()> now, CrashReportBuild build,
                      std::filesystem::path home);

    void refresh();
    // The feedback message that reports the pending crash; none when nothing is pending.
    std::optional<FeedbackDraft> feedbackDraft() const;
    void acknowledge();

    const std::optional<CrashSummary>& pending() const { return pending_.get(); }
    [[nodiscard]] Connection subscribe(UniqueFunction<void(const std::optional<CrashSummary>&)> callback) {
        return pending_.subscribe(std::move(callback));
    }

private:
    std::optional<std::string> reasonNear(WallTime date) const;

    Observable<std::optional<CrashSummary>> pending_;
    std::shared_ptr<CrashReportSourcing> source_;
    UserDefaultsStoring& defaults_;
    std::filesystem::path reasonFile_;
    std::function<WallTime()> now_;
    CrashReportBuild build_;
    std::filesystem::path home_;
};

// The summary of one report: none when it is not a crash report (see `CrashReportSourcing`). At most
// 2400 characters; `/home/<name>` and the home folder are written "~" on every line.
std::optional<std::string> crashSummaryText(std::string_view report, const std::optional<std::string>& reason,
                                            const std::filesystem::path& home);

// `text` with the home folder and every "/home/<name>" replaced by "~".
std::string redactingHomeFolders(std::string_view text, const std::filesystem::path& home);

}  // namespace quorvane
