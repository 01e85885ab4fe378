/*
 * Puts one mutex around a `UserDefaultsValues` and adds scripted write failures. Both kinds of
 * change ask `scriptedFailure` first and touch the values only if it returns nullopt, which also
 * stands for success in their own result.
 */
#include "platform/sim/SimUserDefaults.h"

namespace quorvane {

SimUserDefaults::SimUserDefaults(Values stored) {
    // Takes no lock, as no other thread can know the object during construction.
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

UserDefaultsWriteResult SimUserDefaults::setObject(std::string_view key, nlohmann::json value) {
    const std::lock_guard lock(mutex_);
    if (auto failed = scriptedFailure()) return failed;
    values_.set(key, std::move(value));
    return std::nullopt;
}

UserDefaultsWriteResult SimUserDefaults::removeObject(std::string_view key) {
    const std::lock_guard lock(mutex_);
    if (auto failed = scriptedFailure()) return failed;
    values_.remove(key);
    return std::nullopt;
}

void SimUserDefaults::failNextWrites(int count, UserDefaultsFileError error) {
    const std::lock_guard lock(mutex_);
    // Replaces what is left of an earlier script; the counts do not add up.
    failuresLeft_ = count;
    failure_ = error;
}

int SimUserDefaults::writeCount() const {
    const std::lock_guard lock(mutex_);
    return writes_;
}

// The caller must hold `mutex_`, which is not recursive, so locking again here would deadlock.
// After `failNextWrites(2)`, two changes fail, the third goes through, and `writeCount` has grown
// by 3.
UserDefaultsWriteResult SimUserDefaults::scriptedFailure() {
    ++writes_;
    if (failuresLeft_ == 0) return std::nullopt;
    --failuresLeft_;
    return failure_;
}

SimUserDefaults::Values SimUserDefaults::storedValues() const {
    const std::lock_guard lock(mutex_);
    return values_.stored();
}

}  // namespace quorvane
