#pragma once

#include <cstddef>

namespace quorvane {

// What other programs put into their windows' and applications' texts is kept to these many bytes of
// UTF-8, cut at a character boundary: window titles, roles, identifiers and documents, and the names of
// applications; application identifiers (the class of an X window included) to the length of a
// reverse-DNS name. Real texts are far shorter; the bounds keep what a window costs to read, compare,
// log and remember independent of how long a program makes them.
inline constexpr std::size_t maximumWindowTextBytes = 1024;
inline constexpr std::size_t maximumApplicationIdentifierBytes = 255;

}  // namespace quorvane
