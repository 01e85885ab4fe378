#include "persistence/WorkspaceFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A descriptor closed at scope exit.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now and reports a failed close (a late write error on some file systems).
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) return lastError();
        return {};
    }

private:
    int fd_;
};

std::error_code synchronizeOpened(const std::filesystem::path& path, int flags) {
    Descriptor descriptor(::open(path.c_str(), flags | O_CLOEXEC));
    if (!descriptor.isOpen()) return lastError();
    if (::fsync(descriptor.get()) != 0) return lastError();
    return {};
}

}  // namespace

bool SystemWorkspaceFileSystem::fileExists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

Expected<std::string, std::error_code> SystemWorkspaceFileSystem::readFile(
    const std::filesystem::path& path) {
    Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isOpen()) return Unexpected{lastError()};
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return Unexpected{lastError()};
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

std::error_code SystemWorkspaceFileSystem::createPrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return lastError();
    }
    if (::chmod(folder.c_str(), 0700) != 0) return lastError();
    return {};
}

std::error_code SystemWorkspaceFileSystem::writeNewFile(const std::filesystem::path& path,
                                                        std::string_view bytes) {
    Descriptor descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!descriptor.isOpen()) return lastError();
    // The process umask can only take bits away; this makes the mode exactly 0600.
    if (::fchmod(descriptor.get(), 0600) != 0) return lastError();
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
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

std::error_code synchronizeWorkspaceFile(const std::filesystem::path& path) {
    return synchronizeOpened(path, O_RDONLY);
}

std::optional<WorkspacePersistenceError> POSIXWorkspaceAtomicFileReplacer::replaceItem(
    const std::filesystem::path& destination, const std::filesystem::path& temporary) {
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return WorkspacePersistenceError::inputOutput("replace", lastError());
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    if (const std::error_code error = synchronizeOpened(folder, O_RDONLY | O_DIRECTORY))
        return WorkspacePersistenceError::inputOutput("synchronize", error);
    return std::nullopt;
}

}  // namespace quorvane
