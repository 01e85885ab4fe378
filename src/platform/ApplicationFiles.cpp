#include "platform/ApplicationFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

namespace quorvane {
namespace {

std::error_code errnoCode(int code) {
    return {code, std::generic_category()};
}

}  // namespace

std::error_code createPrivateFolder(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return std::make_error_code(std::errc::invalid_argument);
    // The folder already there (every save finds it so): its path resolved, so every component is a folder.
    if (struct stat info{};
        folder == folder.lexically_normal() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        if (::chmod(folder.c_str(), 0700) != 0) return errnoCode(errno);
        return {};
    }
    std::filesystem::path partial;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;  // the trailing slash of "a/b/"
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        const int mkdirError = errno;
        // Existing components (also in folders we may not write to, like /home) are fine when they are
        // folders.
        struct stat info {};
        if (::stat(partial.c_str(), &info) != 0) return errnoCode(errno == ENOENT ? mkdirError : errno);
        if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    }
    // Every component was just seen to be a folder: only a folder gets the mode.
    if (::chmod(folder.c_str(), 0700) != 0) return errnoCode(errno);
    return {};
}

Expected<std::string, std::error_code> readRegularFile(const std::filesystem::path& path,
                                                       std::uintmax_t maximumSize, FinalLink finalLink) {
    const int noFollow = finalLink == FinalLink::refuse ? O_NOFOLLOW : 0;
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (!descriptor.isOpen()) return Unexpected{errnoCode(errno)};
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) return Unexpected{errnoCode(errno)};
    if (S_ISDIR(info.st_mode)) return Unexpected{errnoCode(EISDIR)};
    if (!S_ISREG(info.st_mode)) return Unexpected{errnoCode(EINVAL)};
    if (static_cast<std::uintmax_t>(info.st_size) > maximumSize) return Unexpected{errnoCode(EFBIG)};

    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        // One byte past the limit is enough to tell that the file is too large.
        const std::uintmax_t remaining = maximumSize - content.size();
        const std::uintmax_t wanted = remaining >= sizeof buffer ? sizeof buffer : remaining + 1;
        const ssize_t count = ::read(descriptor.get(), buffer, static_cast<std::size_t>(wanted));
        if (count == 0) return content;
        if (count < 0) {
            if (errno == EINTR) continue;
            return Unexpected{errnoCode(errno)};
        }
        // The size was checked when opened; a file still growing is cut off here.
        if (content.size() + static_cast<std::size_t>(count) > maximumSize)
            return Unexpected{errnoCode(EFBIG)};
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& isLeftover) {
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code typeError;
        if (!isLeftover(name) ||
            entry->symlink_status(typeError).type() != std::filesystem::file_type::regular)
            continue;
        if (::unlink(entry->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace quorvane
