#pragma once

// The JSON library, with its value type compiled in one place (JsonValue.cpp). Files that include this
// header call that one copy instead of compiling the library's member functions again, which is most of
// the compile time of a file that reads or writes JSON.
#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
