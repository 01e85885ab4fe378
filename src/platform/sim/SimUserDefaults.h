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
    void setObject(std::string_view key, nlohmann::json value) override;
    void removeObject(std::string_view key) override;

    // The stored values only (registered defaults are not among them).
    Values storedValues() const;

private:
    mutable std::mutex mutex_;
    UserDefaultsValues values_;
};

}  // namespace quorvane
