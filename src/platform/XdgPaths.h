#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The application's folder name under the XDG data and config folders.
inline constexpr std::string_view applicationFolderName = "com.ulvek.quorvane";

// Reads one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Where the application keeps its files.
struct XdgPaths {
    std::filesystem::path dataFolder;       // $XDG_DATA_HOME/com.ulvek.quorvane (default ~/.local/share/…)
    std::filesystem::path configFolder;     // $XDG_CONFIG_HOME/com.ulvek.quorvane (default ~/.config/…)
    std::filesystem::path autostartFolder;  // $XDG_CONFIG_HOME/autostart

    friend bool operator==(const XdgPaths&, const XdgPaths&) = default;

    // Resolves the folders from the environment and the home folder. An XDG variable that is empty or
    // not an absolute path is ignored, as the XDG rules say. None when a folder would not be absolute
    // (no usable variable and no absolute home).
    static std::optional<XdgPaths> resolve(const EnvironmentLookup& environment,
                                           const std::filesystem::path& home);
};

// The path as text for logs, with the home folder written as "~" ("~/.config/…", or "~" for the home
// folder itself) so that the user's name stays out of them. Any other path, or an empty, relative or root
// home, prints unchanged.
std::string homeAbbreviated(const std::filesystem::path& path, const std::filesystem::path& home);

}  // namespace quorvane
