#include "platform/x11/SystemInstalledApplications.h"

#include "platform/x11/X11ApplicationIdentity.h"

namespace quorvane {

std::optional<std::string> SystemInstalledApplications::installedName(std::string_view bundleIdentifier) {
    if (!hasIdentifierCharacters(bundleIdentifier)) return std::nullopt;
    const auto entry = desktopEntryForIdentifier(bundleIdentifier, entries_);
    if (!entry || entry->name.empty()) return std::nullopt;
    return entry->name;
}

}  // namespace quorvane
