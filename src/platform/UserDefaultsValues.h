#pragma once

#include <optional>
#include <string_view>

#include "platform/JsonValue.h"
#include "platform/UserDefaultsStoring.h"

namespace quorvane {

// Stored values and registered defaults of one preferences domain; the common state of the stores.
// An unsigned integer that fits a signed 64-bit integer is kept as a signed one, at any depth, so a value
// reads back with the same type after a trip through the file.
class UserDefaultsValues {
public:
    void registerDefaults(const UserDefaultsStoring::Values& defaults);
    std::optional<nlohmann::json> object(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    void remove(std::string_view key);

    const UserDefaultsStoring::Values& stored() const { return stored_; }
    // Replaces the stored values (from a file).
    void replaceStored(UserDefaultsStoring::Values values);

private:
    UserDefaultsStoring::Values registered_;
    UserDefaultsStoring::Values stored_;
};

}  // namespace quorvane
