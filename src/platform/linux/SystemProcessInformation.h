#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
// reads; the cached value makes every read of one process give the same date.
class SystemProcessInformation final : public ProcessInformationReading {
public:
    explicit SystemProcessInformation(std::filesystem::path procRoot = "/proc");

    std::int32_t ownPid() const override;
    std::optional<double> processStartDate(std::int32_t pid) const override;

private:
    std::optional<std::int64_t> bootTime() const;

    std::filesystem::path procRoot_;
    long ticksPerSecond_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> cachedBootId_;
    mutable std::int64_t cachedBootTime_ = 0;
};

}  // namespace quorvane
