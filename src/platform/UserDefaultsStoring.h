#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonValue.h"

namespace quorvane {

enum class UserDefaultsFileError {
    unreadable,
    notJson,
    notAnObject,
    tooDeeplyNested,
    cannotCreateFolder,
    cannotWrite,
};

std::string_view message(UserDefaultsFileError error);

// The outcome of a change: none once it is stored, else why it could not be. Callers that can do nothing
// about a lost write may ignore it; the store has logged it.
using UserDefaultsWriteResult = std::optional<UserDefaultsFileError>;

// The application's preferences ("user defaults"): typed values by key, with registered defaults that
// answer for absent keys. Values keep their JSON type (Boolean, integer, floating point, string, array,
// object). Main thread.
class UserDefaultsStoring {
public:
    using Values = std::map<std::string, nlohmann::json, std::less<>>;

    virtual ~UserDefaultsStoring() = default;

    // Adds defaults; a key registered again takes the newer value. Registered values are never stored.
    virtual void registerDefaults(const Values& defaults) = 0;

    // The stored value of the key, else its registered default, else none.
    virtual std::optional<nlohmann::json> object(std::string_view key) const = 0;

    virtual UserDefaultsWriteResult setObject(std::string_view key, nlohmann::json value) = 0;
    virtual UserDefaultsWriteResult removeObject(std::string_view key) = 0;

    // Boolean reading: a Boolean as it is; a number is true when it is not 0; a string is true when,
    // after leading blanks, an optional '+' or '-' and any zeros, it continues with one of
    // 'Y' 'y' 'T' 't' or a digit 1–9 ("YES", "true", "1", " +07" are true; "NO", "false", "0", "" are
    // false); anything else, or no value, is false.
    bool boolForKey(std::string_view key) const;

    // A string as it is; a number as its decimal text (a floating-point number in its shortest exact
    // form, e.g. "1.5"); anything else (a Boolean too), or no value, is none.
    std::optional<std::string> stringForKey(std::string_view key) const;

    // A number (floating point truncated toward zero, saturated to the 64-bit range); a Boolean as 1 or
    // 0; a string's leading decimal integer after blanks; otherwise 0.
    std::int64_t integerForKey(std::string_view key) const;

    // A number; a Boolean as 1 or 0; a string's leading decimal number after blanks; otherwise 0.
    double doubleForKey(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setString(std::string_view key, std::string value);
};

}  // namespace quorvane
