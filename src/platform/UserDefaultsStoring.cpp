/*
 * Gives typed access to preferences held as JSON values. Each getter fetches its value through
 * object(key) and converts it by the JSON type it finds, falling back to false, 0 or no string
 * when the key is absent or the type has no conversion. The setters hand their value to setObject
 * unconverted, so coercion is left to the reads.
 */
#include "platform/UserDefaultsStoring.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane {
namespace {

using nlohmann::json;

std::string_view withoutLeadingBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Decides on the first character left after blanks, one sign and leading zeros: " -007" comes down
// to '7' and is true, while "000" comes down to nothing and "no" to 'n', both false.
bool stringBoolValue(std::string_view text) {
    text = withoutLeadingBlanks(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    if (text.empty()) return false;
    const char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Casting NaN or an out-of-range double to an integer is undefined behaviour, so those cases are
// settled before the cast: 1e19 gives the largest value, -3.7 gives -3.
std::int64_t saturatedInteger(double value) {
    if (std::isnan(value)) return 0;
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The largest int64, 2^63 - 1, has no exact double, so 2^63 itself must already saturate. The
    // lower test is strict because -2^63 does fit.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

// Reads the leading digits and ignores what follows: "12px" gives 12, "3.9" gives 3 and "abc"
// gives 0.
std::int64_t stringIntegerValue(std::string_view text) {
    text = withoutLeadingBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    // std::from_chars accepts a minus sign but rejects a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error does not tell which end was passed, so the sign noted earlier picks the limit.
    if (error == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return error == std::errc() ? value : 0;
}

double stringDoubleValue(std::string_view text) {
    text = withoutLeadingBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number out of double's range, such as "1e999", reads as 0 here rather than saturating as
    // integers do.
    return error == std::errc() ? value : 0;
}

}  // namespace

std::string_view message(UserDefaultsFileError error) {
    switch (error) {
        case UserDefaultsFileError::unreadable:
            return "The preferences file could not be read.";
        case UserDefaultsFileError::notJson:
            return "The preferences file is not valid JSON.";
        case UserDefaultsFileError::notAnObject:
            return "The preferences file does not hold a JSON object.";
        case UserDefaultsFileError::tooDeeplyNested:
            return "The preferences file is nested too deeply.";
        case UserDefaultsFileError::cannotCreateFolder:
            return "The preferences folder could not be created.";
        case UserDefaultsFileError::cannotWrite:
            return "The preferences file could not be written.";
    }
    return "The preferences file could not be used.";
}

bool UserDefaultsStoring::boolForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Compared as a double, since truncating first would turn 0.5 into false.
    if (value->is_number_float()) return value->get<double>() != 0;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    if (value->is_string()) return stringBoolValue(value->get_ref<const std::string&>());
    return false;
}

// Numbers become text, but a boolean, array, object or null gives no string.
std::optional<std::string> UserDefaultsStoring::stringForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_float()) return fmt::format("{}", value->get<double>());
    // Must come before the is_number_integer test, which is also true for unsigned values; read as
    // signed, those above 2^63 - 1 would come out negative.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    return std::nullopt;
}

std::int64_t UserDefaultsStoring::integerForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number_float()) return saturatedInteger(value->get<double>());
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_string()) return stringIntegerValue(value->get_ref<const std::string&>());
    return 0;
}

double UserDefaultsStoring::doubleForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return stringDoubleValue(value->get_ref<const std::string&>());
    return 0;
}

void UserDefaultsStoring::setBool(std::string_view key, bool value) {
    setObject(key, value);
}

void UserDefaultsStoring::setString(std::string_view key, std::string value) {
    setObject(key, std::move(value));
}

}  // namespace quorvane
