#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Locale-aware substring search of the settings sidebar: the needle is the query trimmed of white
// space and line breaks; a page's text contains it when the user's locale collator, at secondary
// strength (case ignored, accents kept), finds it. An empty needle matches nothing. `locale` empty:
// the user's current locale.
bool settingsSearchContains(std::string_view text, std::string_view query, const std::string& locale = {});

}  // namespace quorvane
