/*
 * Finds application names and identifiers in XDG desktop entries. Names come from an index set up
 * at construction, while a file picked by the user is read and parsed on the spot, in the same
 * locale.
 */
#include "platform/x11/SystemInstalledApplications.h"

#include <system_error>

#include "platform/ApplicationFiles.h"
#include "platform/x11/X11ApplicationIdentity.h"

namespace quorvane {
namespace {

// Desktop files are small; anything larger is not one.
constexpr std::uintmax_t maximumDesktopFileSize = 1 << 20;

}  // namespace

// The members are declared in this order, so the locale and the index are built from the stored
// environment and home, not from the moved-from parameters.
SystemInstalledApplications::SystemInstalledApplications(EnvironmentLookup environment,
                                                         std::filesystem::path home)
    : environment_(std::move(environment)),
      home_(std::move(home)),
      locale_(messagesLocale(environment_)),
      entries_(xdgApplicationFolders(environment_, home_), locale_) {}

std::optional<std::string> SystemInstalledApplications::localizedName(std::string_view identifier) {
    auto entry = desktopEntryForIdentifier(identifier, entries_);
    if (!entry || entry->name.empty()) return std::nullopt;
    return std::move(entry->name);
}

ApplicationFolders SystemInstalledApplications::applicationFolders() {
    // Looked at when the chooser opens: a folder made since the start is offered too.
    return desktopEntryChooserFolders(environment_, home_, [](const std::filesystem::path& folder) {
        // With an error code, a folder that cannot be examined counts as absent instead of
        // throwing.
        std::error_code error;
        return std::filesystem::is_directory(folder, error);
    });
}

std::optional<std::string> SystemInstalledApplications::identifierOfDesktopFile(
    const std::filesystem::path& file) {
    if (file.extension() != ".desktop") return std::nullopt;
    const auto text = readRegularFile(file, maximumDesktopFileSize);
    if (!text) return std::nullopt;
    const auto entry = parseDesktopEntry(*text, locale_);
    if (!entry || entry->type != "Application" || entry->hidden) return std::nullopt;
    const std::string id = file.stem().string();
    // The file name wins over the window class: org.example.Editor.desktop gives
    // org.example.Editor, without a look at StartupWMClass.
    if (isReverseDomainIdentifier(id)) return id;
    if (entry->startupWMClass && !entry->startupWMClass->empty())
        return windowClassIdentifier(*entry->startupWMClass);
    return std::nullopt;
}

}  // namespace quorvane
