#pragma once

#include <optional>
#include <string_view>

#include "app/OnboardingProgress.h"
#include "platform/JsonValue.h"

namespace quorvane {

class UserDefaultsStoring;

// Where the onboarding progress lives between runs. Main thread.
class OnboardingProgressStoring {
public:
    virtual ~OnboardingProgressStoring() = default;
    // The stored record, or the fresh one when nothing is stored. Throws `JsonCodingError` for a record
    // that does not decode and `OnboardingProgressError` (unsupportedVersion) for another version.
    virtual OnboardingProgress load() = 0;
    // Throws `JsonCodingError` when the record cannot be encoded (nothing is written) and
    // `UserDefaultsFileError` when the preferences file could not be written.
    virtual void save(const OnboardingProgress& progress) = 0;
};

// The progress as a JSON object under one preferences key.
class UserDefaultsOnboardingProgressStore final : public OnboardingProgressStoring {
public:
    static constexpr std::string_view key = "onboarding.progress.v1";
    // A record that failed to load is copied here before the first save replaces it.
    static constexpr std::string_view unreadableKey = "onboarding.progress.v1.unreadable";

    explicit UserDefaultsOnboardingProgressStore(UserDefaultsStoring& defaults) : defaults_(defaults) {}

    OnboardingProgress load() override;
    void save(const OnboardingProgress& progress) override;

private:
    UserDefaultsStoring& defaults_;
    // The stored value of the last load that failed, until it is kept aside.
    std::optional<nlohmann::json> unreadable_;
};

}  // namespace quorvane
