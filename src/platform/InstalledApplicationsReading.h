#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The applications installed on this computer, looked up by application identifier.
class InstalledApplicationsReading {
public:
    virtual ~InstalledApplicationsReading() = default;

    // The shown name of the installed application with this identifier; none when none is installed.
    // Main thread; cheap after the first call.
    virtual std::optional<std::string> installedName(std::string_view bundleIdentifier) = 0;
};

}  // namespace quorvane
