/*
 * Carries out the workspace store's file calls directly on POSIX and turns a failed system call
 * into an error code made from errno; an empty code means success. In a durable write the order
 * matters: writeNewFile fills a fresh temporary file, a flush makes its content durable, and only
 * then does replaceItem rename it over the destination and flush the folder. Renaming first could
 * leave the final name on incomplete data after a crash. No state is kept between calls.
 */
#include "persistence/WorkspaceFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ApplicationFiles.h"
#include "platform/FileDescriptor.h"

namespace quorvane {
namespace {

// Call this directly after the failed call, because a later library call may overwrite errno. A
// caller's return value is built before its descriptor is destroyed, so that close cannot change
// the code.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code synchronizeOpened(const std::filesystem::path& path, int flags) {
    FileDescriptor descriptor(::open(path.c_str(), flags | O_CLOEXEC));
    if (!descriptor.isOpen()) return lastError();
    if (::fsync(descriptor.get()) != 0) return lastError();
    return {};
}

}  // namespace

Expected<bool, std::error_code> SystemWorkspaceFileSystem::checkExists(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    if (errno == ENOENT) return false;
    return Unexpected{lastError()};
}

Expected<std::string, std::error_code> SystemWorkspaceFileSystem::readFile(
    const std::filesystem::path& path) {
    return readRegularFile(path, maximumFileSize);
}

std::error_code SystemWorkspaceFileSystem::createPrivateFolder(const std::filesystem::path& folder) {
    // The namespace qualifier is needed: unqualified, the name would find this member and recurse.
    return quorvane::createPrivateFolder(folder);
}

std::error_code SystemWorkspaceFileSystem::writeNewFile(const std::filesystem::path& path,
                                                        std::string_view bytes) {
    FileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!descriptor.isOpen()) return lastError();
    // The process umask can only take bits away; this makes the mode exactly 0600.
    if (::fchmod(descriptor.get(), 0600) != 0) return lastError();
    // A write may take only part of the bytes: if 4 of 10 are accepted, the next round starts at
    // the fifth with 6 left. EINTR means nothing was taken, so the same bytes are tried again.
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // Some file systems report a delayed write error only at close, so its result counts.
    return descriptor.close();
}

std::error_code SystemWorkspaceFileSystem::synchronizeFile(const std::filesystem::path& path) {
    return synchronizeWorkspaceFile(path);
}

std::error_code SystemWorkspaceFileSystem::removeFile(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return lastError();
    return {};
}

std::error_code SystemWorkspaceFileSystem::moveFile(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

std::size_t SystemWorkspaceFileSystem::removeLeftoverFiles(
    const std::filesystem::path& folder, const std::function<bool(std::string_view name)>& isLeftover) {
    return quorvane::removeLeftoverFiles(folder, isLeftover);
}

std::error_code synchronizeWorkspaceFile(const std::filesystem::path& path) {
    return synchronizeOpened(path, O_RDONLY);
}

std::optional<WorkspacePersistenceError> POSIXWorkspaceAtomicFileReplacer::replaceItem(
    const std::filesystem::path& destination, const std::filesystem::path& temporary) {
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return WorkspacePersistenceError::inputOutput("replace", lastError());
    std::filesystem::path folder = destination.parent_path();
    // A bare file name has an empty parent path, which open would reject; its folder is the
    // current one.
    if (folder.empty()) folder = ".";
    // On failure here the new content is already in place; only its survival of a crash is
    // uncertain.
    if (const std::error_code error = synchronizeOpened(folder, O_RDONLY | O_DIRECTORY))
        return WorkspacePersistenceError::inputOutput("synchronize", error);
    return std::nullopt;
}

}  // namespace quorvane
