#include "platform/ApplicationIcon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// A _NET_WM_ICON size of the given sides, every pixel `colour`.
std::vector<std::uint32_t> size(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    std::vector<std::uint32_t> value{width, height};
    value.insert(value.end(), static_cast<std::size_t>(width) * height, colour);
    return value;
}

std::vector<std::uint32_t> joined(std::initializer_list<std::vector<std::uint32_t>> sizes) {
    std::vector<std::uint32_t> value;
    for (const auto& each : sizes) value.insert(value.end(), each.begin(), each.end());
    return value;
}

TEST(ApplicationIconTest, TheNearestWellFormedSizeOfAWindowIconIsTaken) {
    const auto three = joined({size(16, 16, 1), size(32, 32, 2), size(48, 24, 3)});
    std::vector<std::uint32_t> cutShort = joined({size(16, 16, 1), {64, 64, 9, 9}});
    std::vector<std::uint32_t> huge = joined({{0xffffffffu, 0xffffffffu, 5}, size(16, 16, 1)});
    std::vector<std::uint32_t> tooLarge = joined({size(513, 1, 7), size(8, 8, 4)});
    std::vector<std::uint32_t> empty = joined({size(0, 5, 7), size(8, 8, 4)});
    struct Case {
        std::string name;
        std::vector<std::uint32_t> value;
        int side;
        std::optional<std::uint32_t> colour;  // of the size taken; none: no icon
    };
    const std::vector<Case> cases{
        {"exact", three, 32, 2},
        {"nearest below", three, 20, 1},
        {"longer edge counts", three, 46, 3},
        {"a tie goes to the larger", three, 24, 2},
        {"far above every size", three, 512, 3},
        {"pixels past the end end the list", cutShort, 64, 1},
        {"a length past the end ends the list", huge, 16, std::nullopt},
        {"a side above 512 is skipped", tooLarge, 512, 4},
        {"a side of 0 is skipped", empty, 0, 4},
        {"a lone width", {16}, 16, std::nullopt},
        {"nothing", {}, 16, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = nearestWindowIcon(c.value, c.side);
        ASSERT_EQ(icon.has_value(), c.colour.has_value());
        if (!icon) continue;
        EXPECT_EQ(icon->argb.size(), static_cast<std::size_t>(icon->width) * icon->height);
        EXPECT_EQ(icon->argb.front(), *c.colour);
        EXPECT_EQ(icon->argb.back(), *c.colour);
    }

    // Separated sizes follow the same choice and skip a size whose pixels do not match its sides.
    const std::vector<ApplicationIconPixels> sizes{{16, 16, std::vector<std::uint32_t>(256, 1)},
                                                   {32, 32, {2}},
                                                   {24, 24, std::vector<std::uint32_t>(576, 3)}};
    EXPECT_EQ(nearestIcon(sizes, 32)->argb.front(), 3u);
    EXPECT_FALSE(nearestIcon({}, 16));
}

TEST(ApplicationIconTest, OnlyThemeNamesAndAbsolutePathsAreLookedUp) {
    EXPECT_TRUE(isUsableEntryIcon("org.example.Editor"));
    EXPECT_TRUE(isUsableEntryIcon("/usr/share/pixmaps/editor.png"));
    EXPECT_FALSE(isUsableEntryIcon(""));
    EXPECT_FALSE(isUsableEntryIcon("icons/editor.png"));
    EXPECT_FALSE(isUsableEntryIcon("editor\n.png"));
    EXPECT_FALSE(isUsableEntryIcon(std::string(4097, 'a')));
}

}  // namespace
}  // namespace quorvane
