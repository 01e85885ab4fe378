/*
 * Chooses the data, config and autostart folders, and shortens home paths for logs. A usable
 * environment variable wins over the default under the home folder, and resolving succeeds only
 * when both base folders are found. Nothing here touches the disk, so a returned folder may not
 * exist.
 */
#include "platform/XdgPaths.h"

namespace quorvane {
namespace {

std::optional<std::filesystem::path> baseFolder(const EnvironmentLookup& environment,
                                                std::string_view variable, const std::filesystem::path& home,
                                                const std::filesystem::path& homeRelativeDefault) {
    if (const auto value = environment(variable); value && !value->empty()) {
        std::filesystem::path path(*value);
        if (path.is_absolute()) return path;
    }
    if (!home.is_absolute()) return std::nullopt;
    return home / homeRelativeDefault;
}

}  // namespace

std::string homeAbbreviated(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string text = path.string();
    // Trailing slashes go so that a home of "/home/u/" still matches "/home/u/file"; a root home
    // becomes empty and is turned away below.
    std::string_view base = home.native();
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty() || !home.is_absolute()) return text;
    if (text == base) return "~";
    // The slash check keeps "/home/user2" from turning into "~2" when the home is "/home/user".
    if (text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/')
        return std::string("~").append(text, base.size());
    return text;
}

std::optional<XdgPaths> XdgPaths::resolve(const EnvironmentLookup& environment,
                                          const std::filesystem::path& home) {
    const auto data = baseFolder(environment, "XDG_DATA_HOME", home, ".local/share");
    const auto config = baseFolder(environment, "XDG_CONFIG_HOME", home, ".config");
    if (!data || !config) return std::nullopt;
    return XdgPaths{*data / applicationFolderName, *config / applicationFolderName, *config / "autostart"};
}

}  // namespace quorvane
