#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ApplicationIcon.h"

namespace quorvane {

// Where the icons of the session's applications come from: the platform's applications answer this too.
class ApplicationIconReading {
public:
    virtual ~ApplicationIconReading() = default;

    // Where the icon of the application with this identifier comes from: the size nearest `side` of the
    // icon its windows carry, read only when the process `pid` runs and is that application, and the
    // Icon its desktop entry names (read, never run). Main thread; reads no more than the process's own
    // windows.
    virtual ApplicationIconSources applicationIcon(std::string_view applicationIdentifier,
                                                   std::optional<std::int32_t> pid, int side) = 0;
};

}  // namespace quorvane
