/*
 * Resolves palette roles and project colours to sRGB values through two constant tables of light
 * and dark pairs. Each lookup casts its enum value to a row index, and `pick` chooses the half for
 * the appearance. A new or moved enum value therefore needs its row at the same position.
 */
#include "ui/models/BoardPalette.h"

#include <array>
#include <cstddef>

namespace quorvane {
namespace {

struct LightDark {
    BoardColor light;
    BoardColor dark;
};

// The double divisor keeps the division from truncating: rgb(0, 122, 255) gives about 0, 0.478 and
// 1. `alpha` is already a fraction and passes through unscaled.
constexpr BoardColor rgb(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// In the order of BoardPaletteRole.
constexpr std::array<LightDark, 10> kRoles{{
    {{0, 0, 0, 0.85}, {1, 1, 1, 0.85}},
    {{0, 0, 0, 0.62}, {1, 1, 1, 0.65}},
    {{0, 0, 0, 0.26}, {1, 1, 1, 0.25}},
    {{0, 0, 0, 0.1}, {1, 1, 1, 0.1}},
    {rgb(236, 236, 236), rgb(50, 50, 50)},
    {rgb(255, 255, 255), rgb(30, 30, 30)},
    {{0, 0, 0, 0.1}, {1, 1, 1, 0.1}},
    {rgb(0, 122, 255), rgb(10, 132, 255)},
    {rgb(255, 59, 48), rgb(255, 69, 58)},
    {{0.94, 0.95, 0.965, 1}, {0.94, 0.95, 0.965, 1}},
}};

// In the order of ProjectColor: blue, indigo, orange, green, mint, purple, pink, red.
constexpr std::array<LightDark, 8> kProjectColors{{
    {rgb(0, 122, 255), rgb(10, 132, 255)},
    {rgb(88, 86, 214), rgb(94, 92, 230)},
    {rgb(255, 149, 0), rgb(255, 159, 10)},
    {rgb(52, 199, 89), rgb(48, 209, 88)},
    {rgb(0, 199, 190), rgb(99, 230, 226)},
    {rgb(175, 82, 222), rgb(191, 90, 242)},
    {rgb(255, 45, 85), rgb(255, 55, 95)},
    {rgb(255, 59, 48), rgb(255, 69, 58)},
}};

// The reference points into the pair passed in; both callers return by value, so they copy it.
const BoardColor& pick(const LightDark& pair, bool dark) {
    return dark ? pair.dark : pair.light;
}

}  // namespace

BoardColor boardColor(BoardPaletteRole role, bool dark) {
    return pick(kRoles[static_cast<std::size_t>(role)], dark);
}

BoardColor projectColor(ProjectColor color, bool dark) {
    return pick(kProjectColors[static_cast<std::size_t>(color)], dark);
}

}  // namespace quorvane
