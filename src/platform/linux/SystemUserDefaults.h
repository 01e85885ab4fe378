#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/UserDefaultsValues.h"
#include "platform/XdgPaths.h"

namespace quorvane {

enum class UserDefaultsFileError {
    unreadable,
    notJson,
    notAnObject,
    cannotCreateFolder,
    cannotWrite,
};

std::string_view message(UserDefaultsFileError error);

// Preferences kept in a JSON object file (normally <config folder>/defaults.json). The file is read once,
// at construction. Every change rewrites the whole file atomically: a new file created with mode 0600 in
// the same folder, written, flushed to disk, renamed over the old one, and the folder flushed, so a
// reader sees the old file or the new one, never part of one. A file that cannot be used (unreadable,
// not JSON, not an object) is moved aside as "<name>.corrupt-<UTC time>" and the store starts empty. File
// failures are logged under "persistence" and never thrown; the values in memory stay as set.
class SystemUserDefaults final : public UserDefaultsStoring {
public:
    static constexpr std::string_view fileName = "defaults.json";
    static std::filesystem::path filePath(const XdgPaths& paths) { return paths.configFolder / fileName; }

    explicit SystemUserDefaults(std::filesystem::path file);

    void registerDefaults(const Values& defaults) override;
    std::optional<nlohmann::json> object(std::string_view key) const override;
    void setObject(std::string_view key, nlohmann::json value) override;
    void removeObject(std::string_view key) override;

private:
    void load();
    void moveAside(UserDefaultsFileError reason);
    void writeFile();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    UserDefaultsValues values_;
};

}  // namespace quorvane
