#include "platform/x11/SystemInstalledApplications.h"

#include "platform/ApplicationFiles.h"
#include "platform/x11/X11ApplicationIdentity.h"

namespace quorvane {
namespace {

// Desktop files are small; anything larger is not one.
constexpr std::uintmax_t maximumDesktopFileSize = 1 << 20;

}  // namespace

SystemInstalledApplications::SystemInstalledApplications(
    std::vector<std::filesystem::path> applicationFolders, std::string locale)
    : folders_(applicationFolders),
      locale_(locale),
      entries_(std::move(applicationFolders), std::move(locale)) {}

std::optional<std::string> SystemInstalledApplications::localizedName(std::string_view identifier) {
    auto entry = desktopEntryForIdentifier(identifier, entries_);
    if (!entry || entry->name.empty()) return std::nullopt;
    return std::move(entry->name);
}

std::filesystem::path SystemInstalledApplications::applicationsFolder() {
    return folders_.empty() ? std::filesystem::path("/usr/share/applications") : folders_.front();
}

std::optional<std::string> SystemInstalledApplications::identifierOfDesktopFile(
    const std::filesystem::path& file) {
    if (file.extension() != ".desktop") return std::nullopt;
    const auto text = readRegularFile(file, maximumDesktopFileSize);
    if (!text) return std::nullopt;
    const auto entry = parseDesktopEntry(*text, locale_);
    if (!entry || entry->type != "Application" || entry->hidden) return std::nullopt;
    const std::string id = file.stem().string();
    if (isReverseDomainIdentifier(id)) return id;
    if (entry->startupWMClass && !entry->startupWMClass->empty())
        return windowClassIdentifier(*entry->startupWMClass);
    return std::nullopt;
}

}  // namespace quorvane
