#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// A count and its noun in the number the count asks for: "1 window", "0 windows", "2 windows". The
// noun may carry words before it ("managed window") or a verb after it ("uses", "use").
std::string countText(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace quorvane
