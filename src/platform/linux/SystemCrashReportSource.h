#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CrashReportSourcing.h"

struct sd_journal;

namespace quorvane {

// The journal fields of one systemd-coredump entry that a summary needs; nothing else is read (never the
// environment, command line or working folder of the crashed process).
struct CoredumpFields {
    std::optional<std::string> signalName;  // COREDUMP_SIGNAL_NAME, "SIGSEGV"
    std::optional<std::string> message;     // MESSAGE: the modules with their build ids and the stack traces

    friend bool operator==(const CoredumpFields&, const CoredumpFields&) = default;
};

// The version entries written into the reports of this build's crashes.
struct CrashReportIdentity {
    std::string version;
    std::string build;
    std::string buildId;  // the GNU build id of our executable, lower-case hexadecimal

    friend bool operator==(const CrashReportIdentity&, const CrashReportIdentity&) = default;
};

// The report of a coredump entry of this build: its message must name our build id. The crashed
// thread is the first stack trace of the message; none when the entry belongs to another build.
std::optional<std::string> coredumpReport(const CoredumpFields& fields, const CrashReportIdentity& identity);

// Crash reports from the systemd-coredump entries in the journal whose executable is ours. Without
// systemd-coredump, or without a journal, there are none.
class SystemCrashReportSource final : public CrashReportSourcing {
public:
    SystemCrashReportSource(std::filesystem::path executable, CrashReportIdentity identity);
    ~SystemCrashReportSource() override;
    SystemCrashReportSource(const SystemCrashReportSource&) = delete;
    SystemCrashReportSource& operator=(const SystemCrashReportSource&) = delete;

    std::vector<CrashReportCandidate> candidates(WallTime after) override;
    std::optional<std::string> read(const CrashReportCandidate& candidate, std::size_t maximumSize) override;

private:
    bool open();

    std::filesystem::path executable_;
    CrashReportIdentity identity_;
    sd_journal* journal_ = nullptr;
};

// The GNU build id of the running program, lower-case hexadecimal; empty when it has none.
std::string currentExecutableBuildId();

}  // namespace quorvane
