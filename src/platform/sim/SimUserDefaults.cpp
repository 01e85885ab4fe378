#include "platform/sim/SimUserDefaults.h"

namespace quorvane {

SimUserDefaults::SimUserDefaults(Values stored) {
    values_.replaceStored(std::move(stored));
}

void SimUserDefaults::registerDefaults(const Values& defaults) {
    const std::lock_guard lock(mutex_);
    values_.registerDefaults(defaults);
}

std::optional<nlohmann::json> SimUserDefaults::object(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    return values_.object(key);
}

void SimUserDefaults::setObject(std::string_view key, nlohmann::json value) {
    const std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
}

void SimUserDefaults::removeObject(std::string_view key) {
    const std::lock_guard lock(mutex_);
    values_.remove(key);
}

SimUserDefaults::Values SimUserDefaults::storedValues() const {
    const std::lock_guard lock(mutex_);
    return values_.stored();
}

}  // namespace quorvane
