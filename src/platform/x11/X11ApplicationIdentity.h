#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/DesktopEntry.h"
#include "platform/x11/X11WindowState.h"

namespace quorvane {

struct X11ApplicationIdentity {
    std::string identifier{};
    bool persistent = false;
    std::optional<std::string> name{};

    friend bool operator==(const X11ApplicationIdentity&, const X11ApplicationIdentity&) = default;
};

// A stable reverse-DNS identifier: two or more non-empty dot-separated elements of [A-Za-z0-9_-], none
// starting with a digit, at most 255 characters.
bool isReverseDomainIdentifier(std::string_view identifier);

// Characters an application identifier may have at all: [A-Za-z0-9._-], at least one.
bool hasIdentifierCharacters(std::string_view identifier);

// "x11." + the class with every character outside [A-Za-z0-9-] replaced by '-', at most as long as a
// reverse-DNS identifier may be.
std::string windowClassIdentifier(std::string_view className);

// The identifier of the application that shows a window, first rule that applies:
// 1. _GTK_APPLICATION_ID when it is a stable reverse-DNS identifier;
// 2. the desktop entry that belongs to the window class, when its id is a stable reverse-DNS identifier;
// 3. windowClassIdentifier(class);
// 4. "unknown.<pid>", not persistent.
// The name is the localised name of the identifier's desktop entry or else of the window class's entry,
// else the window class.
X11ApplicationIdentity identifyApplication(std::int32_t pid, const std::optional<std::string>& applicationId,
                                           const std::optional<X11WindowClass>& windowClass,
                                           DesktopEntryIndex& entries);

// The desktop entry that launching an identifier runs: the entry with that id, or for "x11.<class>" the
// entry whose StartupWMClass or id gives that identifier. Only runnable application entries count.
std::optional<DesktopEntry> desktopEntryForIdentifier(std::string_view identifier,
                                                      DesktopEntryIndex& entries);

}  // namespace quorvane
