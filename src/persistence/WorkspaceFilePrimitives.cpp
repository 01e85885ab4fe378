/*
 * Replaces workspace files through a temporary file, and supplies the file names and log line that
 * go with it. A write ensures the folder, writes and synchronizes a temporary file beside the
 * destination, then swaps it in. Meanwhile its path stands in a process-wide list guarded by a
 * mutex, from which removeTemporaryFilesOfWritesUnderWay can delete leftovers. The functions that
 * build and recognize temporary names must agree on one format.
 */
#include "persistence/WorkspaceFilePrimitives.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/LogCategories.h"

namespace quorvane {

std::string workspaceFileTimestamp(WallTime date) {
    // Rounding down instead of toward zero keeps times before 1970 in order: half a millisecond
    // before the epoch becomes -1, not 0.
    const double unixMilliseconds =
        std::floor((date.secondsSinceReferenceDate + WallTime::unixOffsetSeconds) * 1000);
    const auto totalMilliseconds = static_cast<std::int64_t>(unixMilliseconds);
    std::int64_t seconds = totalMilliseconds / 1000;
    std::int64_t milliseconds = totalMilliseconds % 1000;
    // The remainder takes the sign of the dividend, so a negative one borrows a second. For -1 ms,
    // 0 s and -1 ms become -1 s and 999 ms, giving 19691231-235959-999.
    if (milliseconds < 0) {
        milliseconds += 1000;
        seconds -= 1;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    // The fields are in UTC, with years counted from 1900 and months from 0. Fixed widths make
    // names with four-digit years sort by time as plain text.
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, milliseconds);
}

std::string workspaceTemporaryFileName(std::string_view destinationName, const Uuid& uuid) {
    // isWorkspaceTemporaryFileName takes this format apart again, so both must change together.
    return fmt::format(".{}.{}.tmp", destinationName, uuid.uuidString());
}

bool isWorkspaceTemporaryFileName(std::string_view name, std::string_view destinationName) {
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(suffix)) return false;
    name.remove_prefix(1);
    name.remove_suffix(suffix.size());
    // The dot must follow the destination name directly, so files of a destination whose name
    // merely begins the same way are not claimed: "a" does not match ".ab.<uuid>.tmp".
    if (!name.starts_with(destinationName) || name.size() <= destinationName.size() ||
        name[destinationName.size()] != '.')
        return false;
    const std::string_view uuidText = name.substr(destinationName.size() + 1);
    const std::optional<Uuid> uuid = Uuid::parse(uuidText);
    // Formatting the parsed value again must give the same text. An identifier that parses but is
    // spelled differently is refused, as workspaceTemporaryFileName would not have produced it.
    return uuid && uuid->uuidString() == uuidText;
}

std::optional<WorkspacePersistenceError> ensureWorkspaceDirectory(WorkspaceFileAccess access,
                                                                  const std::filesystem::path& file) {
    if (const std::error_code error = access.fileManager.createPrivateFolder(file.parent_path()))
        return WorkspacePersistenceError::inputOutput("createDirectory", error);
    return std::nullopt;
}

namespace {

// The temporary files of the durable writes under way, named while they may exist.
struct WritesUnderWay {
    // Guards the list below, which writes on several threads may change.
    std::mutex mutex;
    std::vector<std::string> temporaryFiles;
};

WritesUnderWay& writesUnderWay() {
    // Never destroyed: an ending process may look at it from any thread.
    static auto* writes = new WritesUnderWay;
    return *writes;
}

// Lists a temporary path for as long as the object lives, so every way out of the write takes it
// off the list.
class WriteUnderWay {
public:
    explicit WriteUnderWay(const std::filesystem::path& temporary) : temporary_(temporary.string()) {
        const std::lock_guard lock(writesUnderWay().mutex);
        writesUnderWay().temporaryFiles.push_back(temporary_);
    }
    ~WriteUnderWay() {
        WritesUnderWay& writes = writesUnderWay();
        const std::lock_guard lock(writes.mutex);
        // The entry is surely found, since the constructor added it and nothing else removes it;
        // erasing at the end iterator would be undefined.
        writes.temporaryFiles.erase(
            std::find(writes.temporaryFiles.begin(), writes.temporaryFiles.end(), temporary_));
    }
    // A copy would take the same path off the list a second time.
    WriteUnderWay(const WriteUnderWay&) = delete;
    WriteUnderWay& operator=(const WriteUnderWay&) = delete;

private:
    std::string temporary_;
};

}  // namespace

void removeTemporaryFilesOfWritesUnderWay() {
    WritesUnderWay& writes = writesUnderWay();
    const std::lock_guard lock(writes.mutex);
    // The result is ignored because a listed file may not exist yet or may already have been
    // moved. Entries stay listed, as each write removes its own.
    for (const std::string& temporary : writes.temporaryFiles) ::unlink(temporary.c_str());
}

std::optional<WorkspacePersistenceError> atomicWrite(WorkspaceFileAccess access, std::string_view bytes,
                                                     const std::filesystem::path& destination) {
    if (auto error = ensureWorkspaceDirectory(access, destination)) return error;
    return atomicWriteIntoEnsuredFolder(access, bytes, destination);
}

std::optional<WorkspacePersistenceError> atomicWriteIntoEnsuredFolder(
    WorkspaceFileAccess access, std::string_view bytes, const std::filesystem::path& destination) {
    // Lies in the destination's folder, so both are normally on one file system, as an atomic
    // rename requires. The random UUID keeps simultaneous writes apart.
    const std::filesystem::path temporary =
        destination.parent_path() /
        workspaceTemporaryFileName(destination.filename().string(), access.uuids.makeRandom());
    // Registered before the file is created and released only on return, after the cleanup below,
    // so there is no moment when the file exists unlisted.
    const WriteUnderWay underWay(temporary);

    std::optional<WorkspacePersistenceError> failure;
    // Each step runs only if the one before succeeded. Synchronizing comes before the replacement
    // so that the destination doesn't get contents that have yet to reach the disk.
    if (const std::error_code error = access.fileManager.writeNewFile(temporary, bytes)) {
        failure = WorkspacePersistenceError::inputOutput("write", error);
    } else if (const std::error_code syncError = access.fileManager.synchronizeFile(temporary)) {
        failure = WorkspacePersistenceError::inputOutput("synchronize", syncError);
    } else {
        failure = access.fileReplacer.replaceItem(destination, temporary);
    }
    // Also removes a partly written file. An error from the removal is dropped in favour of the
    // one that stopped the write.
    if (failure) static_cast<void>(access.fileManager.removeFile(temporary));
    return failure;
}

void logWorkspaceOperation(std::string_view operation, std::optional<std::int64_t> schemaVersion,
                           std::size_t recordCount, std::string_view category, UptimeInstant start,
                           const ClockReading& clock) {
    // The uptime clock isn't affected by changes to the wall clock. An interval of 0.01234 s is
    // logged as 12.3.
    const double milliseconds = secondsOf(clock.uptime() - start) * 1000;
    const std::string line =
        fmt::format("workspace_{} schema={} records={} duration_ms={:.1f} category={}", operation,
                    schemaVersion ? std::to_string(*schemaVersion) : std::string("unknown"), recordCount,
                    milliseconds, category);
    // Every change of the workspace saves it: a save that succeeded is detail, a load or a failure is not.
    const bool routine = operation == "save" && category == "success";
    logging::persistence().log(routine ? LogLevel::debug : LogLevel::notice, "%{public}s", line);
}

}  // namespace quorvane
