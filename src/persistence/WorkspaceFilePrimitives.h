#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "async/Clocks.h"
#include "async/WallTime.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspacePersistenceError.h"
#include "platform/UuidGenerating.h"

namespace quorvane {

// What a durable write needs: the file-system calls, the final replacement step and a UUID source for
// temporary file names.
struct WorkspaceFileAccess {
    WorkspaceFileSystemAccessing& fileManager;
    WorkspaceAtomicFileReplacing& fileReplacer;
    UuidGenerating& uuids;
};

// "yyyyMMdd-HHmmss-SSS" in UTC, the stamp in the names of preserved and pre-migration files.
std::string workspaceFileTimestamp(WallTime date);

// Creates the folder of `file` (and missing parents) with mode 0700 and sets an existing one to 0700.
// Fails as "createDirectory".
std::optional<WorkspacePersistenceError> ensureWorkspaceDirectory(WorkspaceFileAccess access,
                                                                  const std::filesystem::path& file);

// The hidden temporary file of a durable write to `destinationName`: "." + that name + "." + the UUID +
// ".tmp".
std::string workspaceTemporaryFileName(std::string_view destinationName, const Uuid& uuid);
// Whether `name` is such a temporary file name for `destinationName`, with a UUID in the upper-case form
// this system writes.
bool isWorkspaceTemporaryFileName(std::string_view name, std::string_view destinationName);

// Writes `bytes` so that `destination` holds either its previous content or all of the new bytes, even
// across a crash: a hidden temporary file beside it (mode 0600 from its creation), flushed, renamed over
// the destination, then the folder flushed. The folder is ensured first (ensureWorkspaceDirectory). A
// failure removes the temporary file; file-system failures are "write", except "synchronize" and "replace"
// for the last two steps.
std::optional<WorkspacePersistenceError> atomicWrite(WorkspaceFileAccess access, std::string_view bytes,
                                                     const std::filesystem::path& destination);
// The same into a folder the caller has just ensured, for several writes of one step.
std::optional<WorkspacePersistenceError> atomicWriteIntoEnsuredFolder(
    WorkspaceFileAccess access, std::string_view bytes, const std::filesystem::path& destination);

// Removes the temporary files of the durable writes under way in this process, for an end that cannot wait
// for them (the process exits right after): each destination keeps its previous content. Any thread.
void removeTemporaryFilesOfWritesUnderWay();

// Writes "workspace_<operation> schema=<version|unknown> records=<n> duration_ms=<d.d> category=<c>" to
// the persistence logger; the duration runs from `start` to now on the uptime clock.
void logWorkspaceOperation(std::string_view operation, std::optional<std::int64_t> schemaVersion,
                           std::size_t recordCount, std::string_view category, UptimeInstant start,
                           const ClockReading& clock);

}  // namespace quorvane
