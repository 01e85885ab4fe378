/*
 * Works out when a process started, as seconds since 2001-01-01 UTC, from the text files under the
 * proc root. A start date joins two readings: the process's start in clock ticks since boot and
 * the boot time of the machine. Both are cached behind one mutex, each with an identity that tells
 * when the cached value no longer applies. The parsers are free functions on plain text and return
 * none for input they cannot read. That none passes up through processStartDate, so a caller gets
 * either a full date or nothing.
 */
#include "platform/linux/SystemProcessInformation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "platform/linux/TextFile.h"

namespace quorvane {
namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr std::int64_t referenceDateOffset = 978307200;

// More processes than a desktop runs at once: past it the kept starts are dropped, so that those of
// processes never asked about again do not pile up.
constexpr std::size_t knownStartLimit = 4096;

// Start time is field 22; the fields after the last ')' begin with field 3 (state).
constexpr int startTimeIndexAfterName = 22 - 3;

// The whole text must be the number: "12x", an empty text, a leading space and a value too large
// for the type all give none.
template <typename Integer>
std::optional<Integer> parseInteger(std::string_view text) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Returns a view into the given text, so the result lives only as long as that text. Text of
// nothing but blanks gives an empty view, which parseInteger then rejects.
std::string_view trimmedProcText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

}  // namespace

std::optional<std::uint64_t> parseProcessStartTicks(std::string_view statText) {
    // Searching from the end copes with a command name such as "a) b", whose own parenthesis would
    // otherwise end the name too early.
    const std::size_t close = statText.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statText.substr(close + 1);
    // Index 0 is the state, field 3, so index 19 is field 22. In "7 (a b) S 1 ..." the S has index
    // 0 and the 1 has index 1. Each round removes one field, so a text that is too short runs out
    // and gives none.
    for (int index = 0;; ++index) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (index == startTimeIndexAfterName)
            return parseInteger<std::uint64_t>(trimmedProcText(rest.substr(0, end)));
        rest.remove_prefix(end);
    }
}

std::optional<std::int64_t> parseBootTime(std::string_view procStatText) {
    constexpr std::string_view key = "btime ";
    std::size_t position = 0;
    while (position < procStatText.size()) {
        // The last line may lack a line feed; its end is then the end of the text.
        const std::size_t end = std::min(procStatText.find('\n', position), procStatText.size());
        const std::string_view line = procStatText.substr(position, end - position);
        // The space in the key keeps longer names that begin the same way from matching. The first
        // matching line decides, even if its number is malformed.
        if (line.starts_with(key))
            return parseInteger<std::int64_t>(trimmedProcText(line.substr(key.size())));
        position = end + 1;
    }
    return std::nullopt;
}

SystemProcessInformation::SystemProcessInformation(std::filesystem::path procRoot)
    : procRoot_(std::move(procRoot)), ticksPerSecond_(::sysconf(_SC_CLK_TCK)) {}

SystemProcessInformation::~SystemProcessInformation() {
    // The descriptor is negative when the boot id was never opened or its last read failed.
    if (bootIdFile_ >= 0) ::close(bootIdFile_);
}

std::int32_t SystemProcessInformation::ownPid() const {
    return static_cast<std::int32_t>(::getpid());
}

std::optional<double> SystemProcessInformation::processStartDate(std::int32_t pid) const {
    // sysconf reports failure as -1; the check also keeps the divisions below away from zero.
    if (pid <= 0 || ticksPerSecond_ <= 0) return std::nullopt;
    const auto ticks = startTicks(pid);
    if (!ticks) return std::nullopt;
    // startTicks has released the mutex by now. bootTime takes it again, and a std::mutex must not
    // be locked twice by one thread.
    const auto boot = bootTime();
    if (!boot) return std::nullopt;
    const auto perSecond = static_cast<std::uint64_t>(ticksPerSecond_);
    // Whole seconds and the fraction apart, so the sum rounds the same way every time.
    return static_cast<double>(*boot - referenceDateOffset + static_cast<std::int64_t>(*ticks / perSecond)) +
           static_cast<double>(*ticks % perSecond) / static_cast<double>(perSecond);
}

std::optional<std::uint64_t> SystemProcessInformation::startTicks(std::int32_t pid) const {
    const std::filesystem::path folder = procRoot_ / std::to_string(pid);
    struct ::stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        const std::lock_guard lock(mutex_);
        // The process is gone, so its kept start is dropped at once and does not wait for the
        // limit.
        knownStarts_.erase(pid);
        return std::nullopt;
    }
    // The identity is taken before the stat file is read. If the pid is reused in between, the new
    // ticks are stored under the old identity, and the next call sees a different folder and reads
    // again.
    const ProcessFolder identity{static_cast<std::uint64_t>(status.st_dev),
                                 static_cast<std::uint64_t>(status.st_ino), status.st_ctim.tv_sec,
                                 status.st_ctim.tv_nsec};
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = knownStarts_.find(pid);
            known != knownStarts_.end() && known->second.folder == identity)
            return known->second.ticks;
    }
    // Files are read without the lock, so a slow read does not hold up other threads. Two threads
    // may read the same process at once; the later one simply overwrites the entry.
    const auto stat = readTextFile(folder / "stat");
    const auto ticks = stat ? parseProcessStartTicks(*stat) : std::nullopt;
    if (!ticks) return std::nullopt;
    const std::lock_guard lock(mutex_);
    // Dropping everything costs only fresh reads, and the map never grows beyond 4096 entries.
    if (knownStarts_.size() >= knownStartLimit) knownStarts_.clear();
    knownStarts_.insert_or_assign(pid, KnownStart{identity, *ticks});
    return ticks;
}

std::string SystemProcessInformation::readBootId() const {
    // Every scan asks for the boot id: the file stays open and is read again from its start.
    if (bootIdFile_ < 0)
        bootIdFile_ = ::open((procRoot_ / "sys/kernel/random/boot_id").c_str(), O_RDONLY | O_CLOEXEC);
    if (bootIdFile_ < 0) return {};
    char text[128];
    // pread at offset 0 leaves the file position alone, so each call reads from the start without
    // a seek.
    const ::ssize_t length = ::pread(bootIdFile_, text, sizeof text, 0);
    if (length < 0) {
        ::close(bootIdFile_);
        // Marks the file as closed, so the next call opens it afresh and the destructor does not
        // close it twice.
        bootIdFile_ = -1;
        return {};
    }
    return std::string(trimmedProcText(std::string_view(text, static_cast<std::size_t>(length))));
}

std::optional<std::int64_t> SystemProcessInformation::bootTime() const {
    const std::lock_guard lock(mutex_);
    // Without a readable boot id the boot cannot change under us in any way we could see: cache under "".
    const std::string bootId = readBootId();
    // The cached id starts as none, which differs even from an empty id, so the first call always
    // goes on to read the boot time.
    if (cachedBootId_ == bootId) return cachedBootTime_;
    const auto text = readTextFile(procRoot_ / "stat");
    const auto boot = text ? parseBootTime(*text) : std::nullopt;
    // A failure is not cached: the old pair stays as it was and the next call tries again.
    if (!boot) return std::nullopt;
    cachedBootId_ = bootId;
    cachedBootTime_ = *boot;
    return boot;
}

}  // namespace quorvane
