#include "platform/linux/SystemUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <variant>

#include "platform/LogCategories.h"
#include "platform/linux/SystemXdgPaths.h"

namespace quorvane {
namespace {

using nlohmann::json;

constexpr int maximumNameAttempts = 100;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the result (a failing close can mean lost data).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// The file's text, or the errno value that stopped the reading.
std::variant<std::string, int> readWholeFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

bool writeAll(int fd, std::string_view data) {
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

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::string_view message(UserDefaultsFileError error) {
    switch (error) {
        case UserDefaultsFileError::unreadable:
            return "The preferences file could not be read.";
        case UserDefaultsFileError::notJson:
            return "The preferences file is not valid JSON.";
        case UserDefaultsFileError::notAnObject:
            return "The preferences file does not hold a JSON object.";
        case UserDefaultsFileError::cannotCreateFolder:
            return "The preferences folder could not be created.";
        case UserDefaultsFileError::cannotWrite:
            return "The preferences file could not be written.";
    }
    return "The preferences file could not be used.";
}

SystemUserDefaults::SystemUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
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

void SystemUserDefaults::setObject(std::string_view key, nlohmann::json value) {
    const std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
    writeFile();
}

void SystemUserDefaults::removeObject(std::string_view key) {
    const std::lock_guard lock(mutex_);
    values_.remove(key);
    writeFile();
}

void SystemUserDefaults::load() {
    const auto read = readWholeFile(file_);
    if (const int* error = std::get_if<int>(&read)) {
        if (*error != ENOENT && *error != ENOTDIR) moveAside(UserDefaultsFileError::unreadable);
        return;
    }
    json parsed = json::parse(std::get<std::string>(read), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return moveAside(UserDefaultsFileError::notJson);
    if (!parsed.is_object()) return moveAside(UserDefaultsFileError::notAnObject);
    values_.replaceStored(parsed.get<Values>());
}

// Keeps an unusable file for inspection instead of letting the next write replace it.
void SystemUserDefaults::moveAside(UserDefaultsFileError reason) {
    const std::string base = file_.string() + ".corrupt-" + utcTimestamp();
    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(file_, aside)) {
            logging::persistence().error(
                "Could not load preferences from %{public}s: %{public}s Moved it to %{public}s",
                file_.string(), message(reason), aside);
            return;
        }
        if (errno != EEXIST) break;
    }
    const std::string failure = errorText(errno);
    logging::persistence().error(
        "Could not load preferences from %{public}s: %{public}s Moving it aside failed: %{public}s",
        file_.string(), message(reason), failure);
}

void SystemUserDefaults::writeFile() {
    const auto fail = [&](UserDefaultsFileError error, int code) {
        logging::persistence().error("Could not save preferences to %{public}s: %{public}s (%{public}s)",
                                     file_.string(), message(error), errorText(code));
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
        fail(UserDefaultsFileError::cannotWrite, code);
    };
    // The creation mode is narrowed by the umask; set it exactly.
    if (::fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), text) || ::fsync(file.get()) != 0)
        return discard(errno);
    if (!file.close()) return discard(errno);
    if (::rename(temporary.c_str(), file_.c_str()) != 0) return discard(errno);
    // The rename itself is durable only once the folder is flushed.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) fail(UserDefaultsFileError::cannotWrite, errno);
}

}  // namespace quorvane
