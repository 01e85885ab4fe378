/*
 * Keeps the reason of a fatal stop on disk so that it survives the process.
 * stopForBrokenWorkspaceInvariant logs, then records, then aborts; recordLastFatalReason writes a
 * temporary file and renames it over the old one.
 */
#include "app/LastFatalReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "model/UnicodeText.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

constexpr std::size_t kReasonCharacterLimit = 300;

// Creates `folder` and its missing parents with mode 0700; existing ones are left as they are.
void createFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Goes from the root down, as mkdir makes one level at a time: "/a/b" tries "/", "/a" and
    // "/a/b".
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes or be interrupted by a signal, so the rest is
        // tried again.
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::filesystem::path lastFatalReasonFile(const XdgPaths& paths) {
    return paths.dataFolder / "last-fatal-reason.txt";
}

void recordLastFatalReason(std::string_view reason, const std::filesystem::path& file) {
    createFolders(file.parent_path());
    const std::string text = characterPrefix(reason, kReasonCharacterLimit);
    // In the same folder as the target, because rename cannot cross file systems.
    std::string temporary = (file.parent_path() / ".last-fatal-reason.XXXXXX").string();
    const int descriptor = ::mkstemp(temporary.data());  // mode 0600
    if (descriptor < 0) return;
    // Synced before the rename, so the final name does not come to stand for unwritten content.
    const bool written = writeAll(descriptor, text) && ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

void stopForBrokenWorkspaceInvariant(const std::string& reason, const std::filesystem::path& file) {
    logging::persistence().fault("Workspace invariant violated: %{public}s", reason);
    recordLastFatalReason("Workspace invariant: " + reason, file);
    std::abort();
}

}  // namespace quorvane
