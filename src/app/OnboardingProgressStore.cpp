/*
 * Loads and saves the progress under one preferences key. When load() meets a record it cannot
 * use, it remembers it and throws, and the next save() on the same object copies it to a second
 * key before replacing it.
 */
#include "app/OnboardingProgressStore.h"

#include "model/JsonCoding.h"
#include "platform/LogCategories.h"
#include "platform/UserDefaultsStoring.h"

namespace quorvane {

OnboardingProgress UserDefaultsOnboardingProgressStore::load() {
    std::optional<nlohmann::json> stored = defaults_.object(key);
    if (!stored) return OnboardingProgress::fresh();
    Expected<OnboardingProgress, JsonCodingError> decoded = decodeJson<OnboardingProgress>(*stored);
    if (!decoded) {
        unreadable_ = std::move(stored);
        throw decoded.error();
    }
    if (decoded->version != OnboardingProgress::currentVersion) {
        unreadable_ = std::move(stored);
        throw OnboardingProgressError::unsupportedVersion(decoded->version);
    }
    return std::move(decoded).value();
}

void UserDefaultsOnboardingProgressStore::save(const OnboardingProgress& progress) {
    Expected<Json, JsonCodingError> encoded = encodeJson(progress);
    if (!encoded) throw encoded.error();
    // A record this build could not read (perhaps a newer build's) is kept rather than overwritten.
    if (unreadable_) {
        // If this write fails, the old record is neither overwritten nor forgotten: `unreadable_`
        // stays set and the next save tries again. Clearing it afterwards makes the copy happen
        // once for each failed load.
        if (const UserDefaultsWriteResult failed = defaults_.setObject(unreadableKey, *unreadable_))
            throw *failed;
        unreadable_.reset();
        logging::persistence().error("Kept the unreadable setup progress under %{public}s", unreadableKey);
    }
    if (const UserDefaultsWriteResult failed = defaults_.setObject(key, std::move(encoded).value()))
        throw *failed;
}

}  // namespace quorvane
