#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// The whole file as bytes; none when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::filesystem::path& path);

}  // namespace quorvane
