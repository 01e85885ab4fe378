#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers on UTF-8 text. Ill-formed bytes count as one U+FFFD each, never as white space.
namespace quorvane {

// True for the white-space and line-break characters (the Unicode White_Space property: tab, line
// feed through carriage return, U+0085, the space separators, U+2028 and U+2029).
bool isWhitespaceOrNewline(char32_t scalar);

// `text` without white space and line breaks at either end.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

bool isBlank(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters of `text` (all of it when it is shorter).
std::string characterPrefix(std::string_view text, std::size_t count);

// The user-perceived characters of `text`, in order, each as its own UTF-8 text.
std::vector<std::string> userPerceivedCharacters(std::string_view text);

// Whether every byte of `text` is ASCII.
bool isAscii(std::string_view text);

// The longest start of `text` of at most `maximumBytes` bytes that does not split a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes);

// The first Unicode scalar; absent for empty text.
std::optional<char32_t> firstScalar(std::string_view text);

// Full, locale-independent upper-case mapping.
std::string uppercased(std::string_view text);

}  // namespace quorvane
