#pragma once

#include <string>
#include <string_view>

// Locale-aware comparisons and foldings of UTF-8 text, on top of ICU.
namespace quorvane {

// Compares without regard to letter case under the user's current locale (accents still count):
// negative, zero or positive as `a` sorts before, with or after `b`.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// True when `text` contains `part`, letter case ignored under the user's current locale. Empty `part`
// is contained in nothing.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

// `value` with exactly `fractionDigits` fraction digits in the user's current locale (its digit grouping
// and decimal separator), read afresh on every call: 1234.56 with one digit is "1,234.6" in US English.
std::string localizedDecimal(double value, int fractionDigits);

// The time of day of `unixSeconds` (seconds since 1970-01-01 UTC) in the short time style of the user's
// current locale and time zone, without the date: "1:05 PM" in US English.
std::string localizedShortTime(double unixSeconds);

}  // namespace quorvane
