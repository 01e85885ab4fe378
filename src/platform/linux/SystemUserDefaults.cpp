#include "platform/linux/SystemUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/ApplicationFiles.h"
#include "platform/FileDescriptor.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

using nlohmann::json;

constexpr int maximumNameAttempts = 100;

bool writeAllDefaults(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string utcTimestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames without replacing an existing file; false with errno set on failure (EEXIST when taken).
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: a hard link fails on an existing name in the same way.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

// Takes a regular file of ours to mode 0600 through a descriptor, so that no link is followed and the
// file keeps no wider mode under its new name; anything else is left as it is.
void restrictToOwner(const std::filesystem::path& file) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0) return;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) static_cast<void>(::fchmod(fd.get(), 0600));
}

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// "<name>.tmp-<pid>-<attempt>", the temporary files of `writeFile`.
bool isTemporaryFileName(std::string_view name, std::string_view fileName) {
    const std::string prefix = std::string(fileName) + ".tmp-";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const auto isNumber = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto hyphen = name.find('-');
    return hyphen != std::string_view::npos && isNumber(name.substr(0, hyphen)) &&
           isNumber(name.substr(hyphen + 1));
}

}  // namespace

SystemUserDefaults::SystemUserDefaults(std::filesystem::path file, std::filesystem::path home)
    : file_(std::move(file)), home_(std::move(home)) {
    load();
}

void SystemUserDefaults::registerDefaults(const Values& defaults) {
    const std::lock_guard lock(mutex_);
    values_.registerDefaults(defaults);
}

std::optional<nlohmann::json> SystemUserDefaults::object(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    return values_.object(key);
}

UserDefaultsWriteResult SystemUserDefaults::setObject(std::string_view key, nlohmann::json value) {
    const std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
    return writeFile();
}

UserDefaultsWriteResult SystemUserDefaults::removeObject(std::string_view key) {
    const std::lock_guard lock(mutex_);
    values_.remove(key);
    return writeFile();
}

void SystemUserDefaults::load() {
    removeLeftoverTemporaryFiles();
    const auto read = readRegularFile(file_, maximumFileSize);
    if (!read) {
        const std::error_code error = read.error();
        if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
            moveAside(UserDefaultsFileError::unreadable);
        return;
    }
    // The parser itself keeps its nesting on the heap; only what walks the values afterwards recurses.
    bool tooDeep = false;
    const json::parser_callback_t limitDepth = [&](int depth, json::parse_event_t event, json&) {
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= maximumNestingDepth) tooDeep = true;
        return !tooDeep;
    };
    json parsed = json::parse(*read, limitDepth, /*allow_exceptions=*/false);
    if (tooDeep) return moveAside(UserDefaultsFileError::tooDeeplyNested);
    if (parsed.is_discarded()) return moveAside(UserDefaultsFileError::notJson);
    if (!parsed.is_object()) return moveAside(UserDefaultsFileError::notAnObject);
    values_.replaceStored(parsed.get<Values>());
}

void SystemUserDefaults::removeLeftoverTemporaryFiles() {
    const std::string name = file_.filename().string();
    const std::size_t removed = removeLeftoverFiles(file_.parent_path(), [&](std::string_view candidate) {
        return isTemporaryFileName(candidate, name);
    });
    if (removed > 0)
        logging::persistence().notice("Removed %zu leftover temporary preferences files", removed);
}

// Keeps an unusable file for inspection instead of letting the next write replace it.
void SystemUserDefaults::moveAside(UserDefaultsFileError reason) {
    const std::string base = file_.string() + ".corrupt-" + utcTimestamp();
    restrictToOwner(file_);
    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file_, aside)) {
            logging::persistence().error(
                "Could not load preferences from %{public}s: %{public}s Moved it to %{public}s",
                logged(file_), message(reason), logged(aside));
            return;
        }
        if (errno != EEXIST) break;
    }
    const std::string failure = errorText(errno);
    logging::persistence().error(
        "Could not load preferences from %{public}s: %{public}s Moving it aside failed: %{public}s",
        logged(file_), message(reason), failure);
}

UserDefaultsWriteResult SystemUserDefaults::writeFile() {
    const auto fail = [&](UserDefaultsFileError error, int code) -> UserDefaultsWriteResult {
        logging::persistence().error("Could not save preferences to %{public}s: %{public}s (%{public}s)",
                                     logged(file_), message(error), errorText(code));
        return error;
    };
    const std::filesystem::path folder = file_.parent_path();
    if (const std::error_code created = createPrivateFolder(folder))
        return fail(UserDefaultsFileError::cannotCreateFolder, created.value());

    // Invalid UTF-8 in a string is written as U+FFFD rather than failing the whole file.
    const std::string text =
        json(values_.stored()).dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < maximumNameAttempts && fd < 0; ++attempt) {
        temporary = folder / (file_.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(attempt));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(UserDefaultsFileError::cannotWrite, errno);
    FileDescriptor file(fd);
    const auto discard = [&](int code) {
        ::unlink(temporary.c_str());
        return fail(UserDefaultsFileError::cannotWrite, code);
    };
    // The creation mode is narrowed by the umask; set it exactly.
    if (::fchmod(file.get(), 0600) != 0 || !writeAllDefaults(file.get(), text) || ::fsync(file.get()) != 0)
        return discard(errno);
    if (const std::error_code closed = file.close()) return discard(closed.value());
    if (::rename(temporary.c_str(), file_.c_str()) != 0) return discard(errno);
    // The rename itself is durable only once the folder is flushed.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Not yet durable: a crash could still bring the old file back.
    if (directory.get() < 0 || ::fsync(directory.get()) != 0)
        return fail(UserDefaultsFileError::cannotWrite, errno);
    return std::nullopt;
}

}  // namespace quorvane
