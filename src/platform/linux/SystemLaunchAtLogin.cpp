/*
 * Turns launch at login on and off by writing, reading and removing one autostart entry for the
 * user. The free functions work out which executable and which system folders to use, and the
 * class only holds the resulting paths. It caches no state: status parses the entry from disk
 * again on each call, so edits made by other programs show at once. Registering and hiding share
 * one path, from entryText through execLineArgument to writeAtomically. Failures come back as
 * error codes built from errno or the filesystem library.
 */
#include "platform/linux/SystemLaunchAtLogin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ApplicationFiles.h"
#include "platform/FileDescriptor.h"
#include "platform/linux/DesktopEntry.h"

namespace quorvane {
namespace {

constexpr std::string_view kEntryName = "com.ulvek.quorvane.desktop";
// Far above any entry we write; a larger file is not ours.
constexpr std::uintmax_t kMaximumEntrySize = 64 * 1024;

// Must be called right after the failing call, because a later library call may overwrite errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// None stands for a file that could not be read as well as for text that does not parse; the
// callers treat both as no entry.
std::optional<DesktopEntry> readEntry(const std::filesystem::path& file) {
    const auto text = readRegularFile(file, kMaximumEntrySize);
    if (!text) return std::nullopt;
    return parseDesktopEntry(*text, "");
}

// A single write may take only part of the bytes, so the loop drops what was written and goes on
// with the rest. An interrupted call (EINTR) is repeated and not reported as a failure.
std::error_code writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Creates the folder and its missing parents with the usual mode: the autostart folder is shared with
// every other application, so it is not made private.
std::error_code createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    // Folders that already exist are not an error here, so registering repeatedly is fine.
    std::filesystem::create_directories(folder, error);
    return error;
}

// Replaces `file` as a whole: a temporary file in the same folder, synced, then renamed over it.
std::error_code writeAtomically(const std::filesystem::path& file, std::string_view content) {
    if (auto error = createFolders(file.parent_path())) return error;
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkstemp fills in the six X characters in place, which is why the string is not const.
    std::string temporary = (file.parent_path() / ".com.ulvek.quorvane.desktop.XXXXXX").string();
    FileDescriptor descriptor(::mkstemp(temporary.data()));
    if (!descriptor.isOpen()) return lastError();
    std::error_code error = writeAll(descriptor.get(), content);
    // mkstemp creates the file readable by its owner alone; 0644 gives it the usual mode of an
    // autostart entry.
    if (!error && ::fchmod(descriptor.get(), 0644) != 0) error = lastError();
    // The content reaches the disk before the rename, so a crash should not leave the final name
    // on an empty or partial file. From here on each step runs only if the ones before it
    // succeeded, and the first error is the one returned.
    if (!error && ::fsync(descriptor.get()) != 0) error = lastError();
    if (!error) error = descriptor.close();
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = lastError();
    // After a successful rename the temporary name is gone, so only the failure path has something
    // to remove.
    if (error) ::unlink(temporary.c_str());
    return error;
}

// With `hidden` set, the entry still names the program, but Hidden=true makes the session treat it
// as deleted, which also masks a system entry of the same file name.
std::string entryText(const std::filesystem::path& executable, bool hidden) {
    std::string text = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=";
    text += execLineArgument(executable.string());
    text += '\n';
    if (hidden) text += "Hidden=true\n";
    return text;
}

}  // namespace

// Two layers of escaping are applied in the reverse of the order in which a reader undoes them.
// For the argument a"b the first loop gives "a\"b" and the second doubles the backslash, giving
// "a\\"b". A single backslash thus ends up as four, and 100% becomes "100%%".
std::string execLineArgument(std::string_view argument) {
    // Quoting: inside double quotes a backslash escapes " ` $ and itself; "%" is a field code anywhere.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value itself is a string: its own escapes come on top of the quoting.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::vector<std::filesystem::path> xdgSystemAutostartFolders(const EnvironmentLookup& environment) {
    std::vector<std::filesystem::path> folders;
    const auto dirs = environment("XDG_CONFIG_DIRS");
    // An unset variable and an empty one both fall back to the default. The view points into
    // `dirs`, which therefore has to stay alive for the whole loop.
    std::string_view list = dirs && !dirs->empty() ? std::string_view(*dirs) : std::string_view("/etc/xdg");
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::filesystem::path folder(list.substr(0, colon));
        // Relative and empty parts are skipped: "/a::b:/c" gives /a/autostart and /c/autostart, in
        // that order.
        if (folder.is_absolute()) folders.push_back(folder / "autostart");
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

std::filesystem::path currentExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts a long path without saying so. A result that
    // fills the buffer may be cut, so it counts as a failure, and the string is built from the
    // length.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return {};
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length)));
}

std::vector<std::filesystem::path> installedProgramPaths(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> paths{"/usr/local/bin/quorvane"};
    // An empty or relative home adds nothing, leaving the system path alone. The order matters,
    // since launchAtLoginProgram takes the first match.
    if (home.is_absolute()) paths.push_back(home / ".local" / "bin" / "quorvane");
    return paths;
}

std::filesystem::path launchAtLoginProgram(const std::vector<std::filesystem::path>& installed,
                                           std::filesystem::path running) {
    for (const std::filesystem::path& program : installed) {
        struct stat status {};
        // stat follows symbolic links, so a link to a program counts, and the listed path is
        // returned, not the link's target. The regular-file test is needed because folders usually
        // pass the X_OK check too.
        if (::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(program.c_str(), X_OK) == 0)
            return program;
    }
    return running;
}

SystemLaunchAtLogin::SystemLaunchAtLogin(std::filesystem::path autostartFolder,
                                         std::vector<std::filesystem::path> systemFolders,
                                         std::filesystem::path executable)
    : autostartFolder_(std::move(autostartFolder)),
      entryFile_(autostartFolder_ / kEntryName),
      systemFolders_(std::move(systemFolders)),
      executable_(std::move(executable)) {}

LaunchAtLoginStatus SystemLaunchAtLogin::status() const {
    const auto entry = readEntry(entryFile_);
    if (!entry || entry->hidden) return LaunchAtLoginStatus::notRegistered;
    const auto arguments = execArguments(*entry);
    // The comparison is by text: an entry that starts another program, or the same file under a
    // different path, reads as not registered.
    const bool ours = arguments && !executable_.empty() && arguments->front() == executable_.string();
    return ours ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::notRegistered;
}

std::error_code SystemLaunchAtLogin::registerItem() {
    // Without a program there is nothing to start, so no entry is written and one already there
    // stays untouched.
    if (executable_.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    return writeAtomically(entryFile_, entryText(executable_, false));
}

Task<std::error_code> SystemLaunchAtLogin::unregisterItem() {
    // Removing the user's entry would uncover the system one, so in this case a hidden entry
    // replaces it.
    if (systemEntryWouldStart()) co_return writeAtomically(entryFile_, entryText(executable_, true));
    // A missing entry is the wanted outcome, so unregistering twice succeeds.
    if (::unlink(entryFile_.c_str()) != 0 && errno != ENOENT) co_return lastError();
    co_return std::error_code{};
}

bool SystemLaunchAtLogin::systemEntryWouldStart() const {
    // The first system folder that holds the name decides, as the autostart rules say.
    for (const auto& folder : systemFolders_) {
        std::error_code error;
        // A lookup error counts as not found, and the search moves on to the next folder.
        if (!std::filesystem::exists(folder / kEntryName, error)) continue;
        const auto entry = readEntry(folder / kEntryName);
        // The search ends here even when the answer is no: a hidden or unreadable entry in the
        // first folder outweighs a visible one in a later folder.
        return entry && !entry->hidden;
    }
    return false;
}

}  // namespace quorvane
