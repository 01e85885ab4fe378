#include "ui/models/KnownApplicationNames.h"

#include "model/WindowDescriptor.h"

namespace quorvane {

std::optional<std::string> KnownApplicationNames::localizedName(std::string_view identifier) {
    if (auto name = installed_.localizedName(identifier)) return name;
    if (!windows_) return std::nullopt;
    for (const WindowDescriptor& window : windows_())
        if (window.bundleIdentifier == identifier && !window.applicationName.empty())
            return window.applicationName;
    return std::nullopt;
}

}  // namespace quorvane
