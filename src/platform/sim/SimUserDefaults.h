#pragma once

#include <mutex>

#include "platform/UserDefaultsValues.h"

namespace quorvane {

// Preferences in memory, with the same typing and default rules as the file store.
class SimUserDefaults final : public UserDefaultsStoring {
public:
    SimUserDefaults() = default;
    explicit SimUserDefaults(Values stored);

    void registerDefaults(const Values& defaults) override;
    std::optional<nlohmann::json> object(std::string_view key) const override;
    UserDefaultsWriteResult setObject(std::string_view key, nlohmann::json value) override;
    UserDefaultsWriteResult removeObject(std::string_view key) override;

    // The stored values only (registered defaults are not among them).
    Values storedValues() const;

    // The next `count` changes fail with `error` and store nothing.
    void failNextWrites(int count = 1, UserDefaultsFileError error = UserDefaultsFileError::cannotWrite);
    // Changes asked for so far, failed ones included.
    int writeCount() const;

private:
    UserDefaultsWriteResult scriptedFailure();

    mutable std::mutex mutex_;
    int failuresLeft_ = 0;
    UserDefaultsFileError failure_ = UserDefaultsFileError::cannotWrite;
    int writes_ = 0;
    UserDefaultsValues values_;
};

}  // namespace quorvane
