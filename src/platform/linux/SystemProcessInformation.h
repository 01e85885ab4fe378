#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ProcessInformationReading.h"

namespace quorvane {

// Field 22 (start time in clock ticks since boot) of a /proc/<pid>/stat text. The fields are counted
// after the last ')', since the command name in parentheses may itself hold spaces and parentheses.
// None for malformed text.
std::optional<std::uint64_t> parseProcessStartTicks(std::string_view statText);

// The "btime" value (boot time, seconds since 1970) of a /proc/stat text; none when absent or malformed.
std::optional<std::int64_t> parseBootTime(std::string_view procStatText);

// Process facts from /proc. The boot time is read once per boot id (sys/kernel/random/boot_id) and kept,
// because the kernel recomputes "btime" from the current wall clock and it can move by a second between
// reads; the cached value makes every read of one process give the same date. A process's start is read
// once and kept while its /proc folder is the same one (device, inode, change time): a process that gets a
// reused pid has a new folder.
class SystemProcessInformation final : public ProcessInformationReading {
public:
    explicit SystemProcessInformation(std::filesystem::path procRoot = "/proc");
    ~SystemProcessInformation() override;
    SystemProcessInformation(const SystemProcessInformation&) = delete;
    SystemProcessInformation& operator=(const SystemProcessInformation&) = delete;

    std::int32_t ownPid() const override;
    std::optional<double> processStartDate(std::int32_t pid) const override;

private:
    struct ProcessFolder {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        friend bool operator==(const ProcessFolder&, const ProcessFolder&) = default;
    };
    struct KnownStart {
        ProcessFolder folder;
        std::uint64_t ticks = 0;
    };

    // The boot id's text; empty when it cannot be read. Called with `mutex_` held.
    std::string readBootId() const;
    std::optional<std::int64_t> bootTime() const;
    std::optional<std::uint64_t> startTicks(std::int32_t pid) const;

    std::filesystem::path procRoot_;
    long ticksPerSecond_;
    mutable std::mutex mutex_;
    mutable int bootIdFile_ = -1;
    mutable std::optional<std::string> cachedBootId_;
    mutable std::int64_t cachedBootTime_ = 0;
    mutable std::unordered_map<std::int32_t, KnownStart> knownStarts_;
};

}  // namespace quorvane
