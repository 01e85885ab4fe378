#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/LaunchAtLoginServicing.h"
#include "platform/XdgPaths.h"

namespace quorvane {

// The login item as the user's autostart entry "<autostart folder>/com.ulvek.quorvane.desktop", whose
// Exec line starts the given executable. Unregistering removes the entry, or hides it with Hidden=true
// when an entry of the same name in a system autostart folder would otherwise still start us.
class SystemLaunchAtLogin final : public LaunchAtLoginServicing {
public:
    SystemLaunchAtLogin(std::filesystem::path autostartFolder,
                        std::vector<std::filesystem::path> systemFolders, std::filesystem::path executable);

    LaunchAtLoginStatus status() const override;
    std::error_code registerItem() override;
    Task<std::error_code> unregisterItem() override;

    const std::filesystem::path& entryFile() const { return entryFile_; }

private:
    bool systemEntryWouldStart() const;

    std::filesystem::path autostartFolder_;
    std::filesystem::path entryFile_;
    std::vector<std::filesystem::path> systemFolders_;
    std::filesystem::path executable_;
};

// One argument of an Exec line: quoted, with the characters that quoting and field codes reserve escaped,
// then written as a desktop-entry string value (backslash, line feed, tab and carriage return escaped).
std::string execLineArgument(std::string_view argument);

// The "autostart" folders of $XDG_CONFIG_DIRS (default /etc/xdg), most important first.
std::vector<std::filesystem::path> xdgSystemAutostartFolders(const EnvironmentLookup& environment);

// The running program's file, read from /proc/self/exe; empty when it cannot be read.
std::filesystem::path currentExecutablePath();

// Where an install puts the program: the system prefix (/usr/local) and the user's own (~/.local).
std::vector<std::filesystem::path> installedProgramPaths(const std::filesystem::path& home);

// The program an autostart entry starts: the first of `installed` that is an executable file, so that
// the entry outlives the build folder a program was started from; else `running`.
std::filesystem::path launchAtLoginProgram(const std::vector<std::filesystem::path>& installed,
                                           std::filesystem::path running);

}  // namespace quorvane
