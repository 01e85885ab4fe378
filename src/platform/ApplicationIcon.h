#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One size of an application's icon: 32-bit ARGB pixels (alpha in the top byte, not premultiplied), rows
// top to bottom.
struct ApplicationIconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb{};

    friend bool operator==(const ApplicationIconPixels&, const ApplicationIconPixels&) = default;
};

// Where an application's icon can come from: the icon its running windows carry, and the Icon of its
// installed desktop entry (an icon theme name, or an absolute file path).
struct ApplicationIconSources {
    std::optional<ApplicationIconPixels> windowIcon{};
    std::optional<std::string> entryIcon{};

    friend bool operator==(const ApplicationIconSources&, const ApplicationIconSources&) = default;
};

// Larger sides are never taken from another program's data.
inline constexpr int maximumApplicationIconSide = 512;

// The icon nearest `side` (by its longer edge; a tie goes to the larger) among the sizes of a
// _NET_WM_ICON value: width, height, then width × height pixels, repeated. Another client wrote it, so
// every length is checked: a size with a side of 0 or above 512 is skipped, and a size whose pixels run
// past the end ends the list.
std::optional<ApplicationIconPixels> nearestWindowIcon(std::span<const std::uint32_t> value, int side);

// The same choice among sizes already separated.
std::optional<ApplicationIconPixels> nearestIcon(const std::vector<ApplicationIconPixels>& sizes, int side);

// A desktop entry's Icon worth looking up: a plain theme name (no '/') or an absolute path, without
// control characters, at most 4096 bytes.
bool isUsableEntryIcon(std::string_view icon);

}  // namespace quorvane
