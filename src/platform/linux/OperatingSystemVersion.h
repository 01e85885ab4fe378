#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The PRETTY_NAME entry of an os-release file's text, unquoted; none when it is missing or empty.
std::optional<std::string> osReleasePrettyName(std::string_view osRelease);

// The running system for people: os-release's PRETTY_NAME, else "Linux " and the kernel release.
std::string currentOperatingSystemVersion();

}  // namespace quorvane
