#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Text read from X properties comes from other programs and may be malformed. These turn it into valid
// UTF-8, so nothing downstream (JSON encoding, Unicode folding) meets invalid sequences.

// The bytes as UTF-8, each invalid or overlong sequence (and each surrogate) replaced by U+FFFD. When
// `cut` (the text was cut short), a sequence the cut left incomplete at the end is dropped instead.
std::string validUtf8(std::string_view bytes, bool cut = false);

// ISO 8859-1 (the X "STRING" type) as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace quorvane
