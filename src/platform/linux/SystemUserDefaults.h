#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/UserDefaultsValues.h"
#include "platform/XdgPaths.h"
#include "platform/linux/SystemXdgPaths.h"

namespace quorvane {

// Preferences kept in a JSON object file (normally <config folder>/defaults.json). The file is read once,
// at construction. Every change rewrites the whole file atomically: a new file created with mode 0600 in
// the same folder, written, flushed to disk, renamed over the old one, and the folder flushed, so a
// reader sees the old file or the new one, never part of one; the folder itself is kept at mode 0700. A
// file that cannot be used (unreadable, not a regular file, larger than `maximumFileSize`, not JSON,
// nested deeper than `maximumNestingDepth`, not an object) is moved aside as "<name>.corrupt-<UTC time>"
// and the store starts empty. Temporary files that an interrupted write left beside the file are removed
// at construction. File failures are logged under "persistence", with the home folder shown as "~", and
// never thrown: a change answers whether it reached the disk; the values in memory stay as set.
class SystemUserDefaults final : public UserDefaultsStoring {
public:
    static constexpr std::string_view fileName = "defaults.json";
    static std::filesystem::path filePath(const XdgPaths& paths) { return paths.configFolder / fileName; }

    // Preferences are a few small values; anything larger is not a file this store wrote.
    static constexpr std::uintmax_t maximumFileSize = std::uintmax_t{16} << 20;
    // Arrays and objects inside one another, the top-level object counting as one. Values are walked
    // recursively, so a deeper file is refused before anything walks it.
    static constexpr std::size_t maximumNestingDepth = 64;

    // `home` is only used to shorten the paths in log lines.
    explicit SystemUserDefaults(std::filesystem::path file, std::filesystem::path home = systemHomeFolder());

    void registerDefaults(const Values& defaults) override;
    std::optional<nlohmann::json> object(std::string_view key) const override;
    UserDefaultsWriteResult setObject(std::string_view key, nlohmann::json value) override;
    UserDefaultsWriteResult removeObject(std::string_view key) override;

private:
    void load();
    void removeLeftoverTemporaryFiles();
    void moveAside(UserDefaultsFileError reason);
    UserDefaultsWriteResult writeFile();
    std::string logged(const std::filesystem::path& path) const { return homeAbbreviated(path, home_); }

    const std::filesystem::path file_;
    const std::filesystem::path home_;
    mutable std::mutex mutex_;
    UserDefaultsValues values_;
};

}  // namespace quorvane
