#pragma once

#include <filesystem>
#include <optional>

#include "platform/XdgPaths.h"

namespace quorvane {

// The home folder: $HOME when it is absolute, else the password database entry of the current user;
// empty when neither gives one.
std::filesystem::path systemHomeFolder();

// The folders for this process's environment and home; none when they cannot be made absolute.
std::optional<XdgPaths> systemXdgPaths();

}  // namespace quorvane
