#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"
#include "platform/InstalledApplicationsReading.h"
#include "platform/XdgPaths.h"

namespace quorvane {

// The "[Desktop Entry]" group of an installed application's desktop file.
struct DesktopEntry {
    // The desktop file id without ".desktop": "org.example.App", "foo-bar" for foo/bar.desktop.
    std::string id{};
    std::filesystem::path file{};
    std::string type{};
    std::string name{};  // localised
    std::string exec{};  // string escapes already undone; quoting and field codes still in place
    std::optional<std::string> tryExec{};
    std::optional<std::string> workingFolder{};  // "Path"
    std::optional<std::string> startupWMClass{};
    std::optional<std::string> icon{};
    bool terminal = false;
    bool hidden = false;  // "Hidden=true": the entry counts as deleted

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Parses the "[Desktop Entry]" group; `locale` ("de_DE.UTF-8@euro" style, may be empty) picks the
// localised Name. None when the group is missing.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale);

enum class ExecLineError {
    empty,              // no program
    unterminatedQuote,  // a quoted argument does not end
};

std::string_view message(ExecLineError error);

// The argument vector of an Exec line, with no files to open: quoting undone, %f %F %u %U and the
// deprecated codes removed, %i, %c, %k and %% expanded. Never interpreted by a shell.
Expected<std::vector<std::string>, ExecLineError> execArguments(const DesktopEntry& entry);

// The "applications" folders of the XDG data folders, most important first: $XDG_DATA_HOME (default
// ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Relative entries are
// ignored, as the XDG rules say.
std::vector<std::filesystem::path> xdgApplicationFolders(const EnvironmentLookup& environment,
                                                         const std::filesystem::path& home);

// The folders of a chooser of desktop entries, of those that `isFolder` finds: it opens in the first
// "applications" folder of $XDG_DATA_DIRS, where installed applications keep their entries
// (/usr/share/applications when there is none), and offers as places the system's, /usr/local's and the
// user's applications folders and Flatpak's exports, system-wide and the user's.
ApplicationFolders desktopEntryChooserFolders(
    const EnvironmentLookup& environment, const std::filesystem::path& home,
    const std::function<bool(const std::filesystem::path&)>& isFolder);

// The locale that picks localised names: LC_ALL, else LC_MESSAGES, else LANG; empty when none is set.
std::string messagesLocale(const EnvironmentLookup& environment);

// The desktop entries of a list of folders, first folder winning for a repeated id. Read on first use and
// again whenever a folder's modification time changes (and while a change is too recent for the times
// to tell). Thread safe.
class DesktopEntryIndex {
public:
    DesktopEntryIndex(std::vector<std::filesystem::path> folders, std::string locale);

    // The entry with this id (hidden entries count as absent).
    std::optional<DesktopEntry> entry(std::string_view id);

    // The entry that belongs to a window class: its StartupWMClass equals the class or the instance name,
    // else its id equals one of them ignoring case.
    std::optional<DesktopEntry> entryForWindowClass(std::string_view instance, std::string_view className);

    // Every entry, ordered by id.
    std::vector<DesktopEntry> entries();

private:
    void refreshLocked();

    std::vector<std::filesystem::path> folders_;
    std::string locale_;
    std::mutex mutex_;
    bool loaded_ = false;
    // A folder changed so shortly before the last read that a later change may carry the same time.
    bool racy_ = false;
    std::vector<std::filesystem::file_time_type> stamps_;
    std::map<std::string, DesktopEntry, std::less<>> entries_;
};

}  // namespace quorvane
