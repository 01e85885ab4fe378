#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// COMPOUND_TEXT, what xterm and other older clients write to WM_NAME, as UTF-8: the character sets
// designated into GL and GR (ASCII, the right halves of ISO 8859-1 to 8859-16, JIS X 0201, GB 2312,
// JIS X 0208 and 0212, KS C 5601), UTF-8 segments (`ESC % G` ... `ESC % @`) and extended segments in the
// encodings X names (big5-0, gbk-0, koi8-r, iso8859-15, utf-8, ...), read as the X libraries read them. A
// character that cannot be decoded (of a set or encoding not known here, or one its set leaves out) becomes
// one U+FFFD, where the set tells how long a character is; so does each other control character or escape
// sequence. When `cut`, a character the cut left incomplete at the end is dropped.
std::string compoundTextToUtf8(std::string_view bytes, bool cut = false);

}  // namespace quorvane
