#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "persistence/WorkspacePersistenceError.h"
#include "platform/Expected.h"

namespace quorvane {

// The file-system calls of the workspace file store. Every failure is the platform's error code.
class WorkspaceFileSystemAccessing {
public:
    virtual ~WorkspaceFileSystemAccessing() = default;

    // Whether anything exists at the path (a broken link counts as nothing). Only "not found" means absent:
    // a path that cannot be examined (a folder that cannot be searched, a link loop, a file where a folder
    // should be) is an error, never taken for a missing file.
    virtual Expected<bool, std::error_code> checkExists(const std::filesystem::path& path) = 0;
    // The whole content of a regular file; a special file (pipe, device, folder) or one too large to be a
    // workspace file is an error.
    virtual Expected<std::string, std::error_code> readFile(const std::filesystem::path& path) = 0;
    // Creates the folder and any missing parents, then sets the folder itself to mode 0700 (also when it
    // already existed). Something other than a folder on the path is an error and keeps its mode.
    virtual std::error_code createPrivateFolder(const std::filesystem::path& folder) = 0;
    // Creates a new file with mode 0600 from the start and writes all of `bytes`; fails when anything
    // exists at the path already.
    virtual std::error_code writeNewFile(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Makes the file's content durable.
    virtual std::error_code synchronizeFile(const std::filesystem::path& path) = 0;
    virtual std::error_code removeFile(const std::filesystem::path& path) = 0;
    // Moves a file within one file system.
    virtual std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes the regular files directly in `folder` whose names `isLeftover` accepts; returns how many.
    virtual std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                            const std::function<bool(std::string_view name)>& isLeftover) = 0;
};

// The calls on this machine's file system.
class SystemWorkspaceFileSystem final : public WorkspaceFileSystemAccessing {
public:
    // Far above any real workspace (a thousand windows take well under a megabyte), low enough that a
    // runaway file cannot exhaust memory while it is read and decoded.
    static constexpr std::uintmax_t maximumFileSize = std::uintmax_t{64} << 20;

    Expected<bool, std::error_code> checkExists(const std::filesystem::path& path) override;
    Expected<std::string, std::error_code> readFile(const std::filesystem::path& path) override;
    std::error_code createPrivateFolder(const std::filesystem::path& folder) override;
    std::error_code writeNewFile(const std::filesystem::path& path, std::string_view bytes) override;
    std::error_code synchronizeFile(const std::filesystem::path& path) override;
    std::error_code removeFile(const std::filesystem::path& path) override;
    std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view name)>& isLeftover) override;
};

// Opens the file read-only, flushes it to the device with fsync and closes it; errno on failure.
std::error_code synchronizeWorkspaceFile(const std::filesystem::path& path);

// The last step of a durable write: puts the temporary file in the destination's place in one step.
class WorkspaceAtomicFileReplacing {
public:
    virtual ~WorkspaceAtomicFileReplacing() = default;
    virtual std::optional<WorkspacePersistenceError> replaceItem(const std::filesystem::path& destination,
                                                                 const std::filesystem::path& temporary) = 0;
};

// rename(2), then fsync of the folder so that the rename itself survives a crash. A failed rename is
// "replace" with errno; a failed folder flush is "synchronize" with errno.
class POSIXWorkspaceAtomicFileReplacer final : public WorkspaceAtomicFileReplacing {
public:
    std::optional<WorkspacePersistenceError> replaceItem(const std::filesystem::path& destination,
                                                         const std::filesystem::path& temporary) override;
};

}  // namespace quorvane
