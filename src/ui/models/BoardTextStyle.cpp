#include "ui/models/BoardTextStyle.h"

#include <array>
#include <cstddef>

namespace quorvane {
namespace {

// In the order of BoardTextStyle.
constexpr std::array<BoardFont, 7> kStyles{{
    {13, BoardFontWeight::regular},
    {12, BoardFontWeight::regular},
    {13, BoardFontWeight::semibold},
    {11, BoardFontWeight::regular},
    {10, BoardFontWeight::regular},
    {10, BoardFontWeight::medium},
    {22, BoardFontWeight::regular},
}};

}  // namespace

BoardFont boardFont(BoardTextStyle style) {
    return kStyles[static_cast<std::size_t>(style)];
}

}  // namespace quorvane
