#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/XdgPaths.h"

namespace quorvane {

// The home folder: $HOME when it is absolute, else the password database entry of the current user;
// empty when neither gives one.
std::filesystem::path systemHomeFolder();

// The folders for this process's environment and home; none when they cannot be made absolute.
std::optional<XdgPaths> systemXdgPaths();

// Creates `folder` and any missing parents with mode 0700 (existing folders are left as they are).
// An existing non-folder at the path is an error (not_a_directory); a relative path is invalid_argument.
std::error_code createPrivateFolder(const std::filesystem::path& folder);

}  // namespace quorvane
