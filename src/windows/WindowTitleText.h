#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The characters that make a normalised title count as empty: white space and line breaks, and the
// invisible U+200B, U+200C, U+200D, U+2060 and U+FEFF.
bool isTitleTrimmingCharacter(char32_t scalar);

// A title as windows are compared by it: runs of white space become one space and the ends lose
// theirs, diacritics and width differences are folded away, and the text is lower-cased. Absent when
// nothing but title-trimming characters is left. Invisible characters inside the text stay.
std::optional<std::string> normalizedWindowTitle(std::string_view title);

}  // namespace quorvane
