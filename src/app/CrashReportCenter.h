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

class BackgroundPool;
class Executor;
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

// Where a refresh reads the reports: on `pool`, its result taken on `main`; with neither, synchronously
// on the calling thread.
struct CrashReportThreads {
    Executor* main = nullptr;
    BackgroundPool* pool = nullptr;
};

// Offers the newest unacknowledged crash report of the running version and build as a short summary
// with home folders redacted, quoting the last fatal reason when that was written within 10 minutes of
// the crash. Acknowledging moves the acknowledgement time past the report and deletes the reason file.
// Main thread; reading reports (up to 8 MB each) runs on the background pool when one is given, one
// refresh at a time.
class CrashReportCenter {
public:
    CrashReportCenter(std::shared_ptr<CrashReportSourcing> source, UserDefaultsStoring& defaults,
                      std::filesystem::path reasonFile, std::function<WallTime()> now, CrashReportBuild build,
                      std::filesystem::path home, CrashReportThreads threads = {});
    ~CrashReportCenter();
    CrashReportCenter(const CrashReportCenter&) = delete;
    CrashReportCenter& operator=(const CrashReportCenter&) = delete;

    void refresh();
    // The feedback message that reports the pending crash; none when nothing is pending.
    std::optional<FeedbackDraft> feedbackDraft() const;
    void acknowledge();

    const std::optional<CrashSummary>& pending() const { return pending_.get(); }
    [[nodiscard]] Connection subscribe(UniqueFunction<void(const std::optional<CrashSummary>&)> callback) {
        return pending_.subscribe(std::move(callback));
    }

private:
    struct Refreshing;
    void finishRefresh(double acknowledged, std::optional<CrashSummary> found);

    Observable<std::optional<CrashSummary>> pending_;
    std::shared_ptr<CrashReportSourcing> source_;
    UserDefaultsStoring& defaults_;
    std::filesystem::path reasonFile_;
    std::function<WallTime()> now_;
    CrashReportBuild build_;
    std::filesystem::path home_;
    CrashReportThreads threads_;
    std::shared_ptr<Refreshing> refreshing_;
};

// The summary of one report: none when it is not a crash report (see `CrashReportSourcing`). At most
// 2400 characters; `/home/<name>` and the home folder are written "~" on every line.
std::optional<std::string> crashSummaryText(std::string_view report, const std::optional<std::string>& reason,
                                            const std::filesystem::path& home);

// `text` with the home folder and every "/home/<name>" replaced by "~".
std::string redactingHomeFolders(std::string_view text, const std::filesystem::path& home);

}  // namespace quorvane
