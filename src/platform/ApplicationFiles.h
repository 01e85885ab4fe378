#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Expected.h"

// The file-system steps the application's own stores share: their private folders, reads of their files
// that no special file can hold up or flood, and the clean-up of what an interrupted write left behind.
namespace quorvane {

// Creates `folder` and any missing parents with mode 0700, then sets the folder itself to 0700 however it
// was found (existing parents keep their mode). Every existing component must be a folder (a link to one
// counts): anything else is not_a_directory and its mode is never touched. A relative path is
// invalid_argument; other failures are errno.
std::error_code createPrivateFolder(const std::filesystem::path& folder);

// The whole content of the regular file at `path`, at most `maximumSize` bytes. The file is opened without
// waiting (a named pipe without a writer cannot hold the caller up) and must be a regular file: a folder
// fails as EISDIR, anything else (pipe, device, socket) as EINVAL, a larger file as EFBIG; other failures
// are errno. With `FinalLink::refuse` a symbolic link at `path` itself fails as ELOOP. At most
// `maximumSize` + 1 bytes are read, so a file that grows meanwhile cannot flood the caller either.
enum class FinalLink { follow, refuse };
Expected<std::string, std::error_code> readRegularFile(const std::filesystem::path& path,
                                                       std::uintmax_t maximumSize,
                                                       FinalLink finalLink = FinalLink::follow);

// Removes the regular files directly in `folder` whose name `isLeftover` accepts (links and folders are
// left alone) and returns how many were removed. A folder that cannot be listed removes nothing.
std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& isLeftover);

}  // namespace quorvane
