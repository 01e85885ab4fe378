/*
 * Chooses one icon size among several and vets the icon text of desktop entries. Both choosers
 * apply the same side limits and rank sizes by longer edge, whether the sizes come packed in one
 * array or already separated. Pixels are copied only once the winner is known.
 */
#include "platform/ApplicationIcon.h"

#include <algorithm>
#include <cstdlib>

namespace quorvane {
namespace {

// Whether `candidate` (longer edge) is nearer `side` than `best`.
bool isNearer(int candidate, int best, int side) {
    const int candidateDistance = std::abs(candidate - side);
    const int bestDistance = std::abs(best - side);
    // For side 48, edges 32 and 64 are both 16 away, so 64 wins; an equal edge keeps the earlier
    // size.
    return candidateDistance < bestDistance || (candidateDistance == bestDistance && candidate > best);
}

bool hasUsableSides(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= maximumApplicationIconSide &&
           height <= maximumApplicationIconSide;
}

}  // namespace

std::optional<ApplicationIconPixels> nearestWindowIcon(std::span<const std::uint32_t> value, int side) {
    std::optional<std::size_t> bestOffset;
    int bestEdge = 0;
    std::size_t offset = 0;
    while (value.size() - offset >= 2) {
        const std::uint64_t width = value[offset];
        const std::uint64_t height = value[offset + 1];
        const std::uint64_t count = width * height;  // both below 2^32: no overflow
        // The loop condition leaves at least two elements, so this subtraction cannot wrap;
        // passing the check keeps `offset` within the value after the advance below.
        if (count > value.size() - offset - 2) break;
        if (hasUsableSides(width, height)) {
            const int edge = static_cast<int>(std::max(width, height));
            if (!bestOffset || isNearer(edge, bestEdge, side)) {
                bestOffset = offset;
                bestEdge = edge;
            }
        }
        // Skipped sizes advance past their pixels too, otherwise pixels would be read as the next
        // width and height.
        offset += 2 + count;
    }
    if (!bestOffset) return std::nullopt;
    ApplicationIconPixels icon;
    icon.width = static_cast<int>(value[*bestOffset]);
    icon.height = static_cast<int>(value[*bestOffset + 1]);
    const auto pixels = value.subspan(*bestOffset + 2, static_cast<std::size_t>(icon.width) * icon.height);
    icon.argb.assign(pixels.begin(), pixels.end());
    return icon;
}

std::optional<ApplicationIconPixels> nearestIcon(const std::vector<ApplicationIconPixels>& sizes, int side) {
    const ApplicationIconPixels* best = nullptr;
    for (const auto& size : sizes) {
        // A negative side converts to a huge unsigned number and fails the upper limit.
        if (!hasUsableSides(size.width, size.height) ||
            size.argb.size() != static_cast<std::size_t>(size.width) * size.height)
            continue;
        const int edge = std::max(size.width, size.height);
        if (best == nullptr || isNearer(edge, std::max(best->width, best->height), side)) best = &size;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

bool isUsableEntryIcon(std::string_view icon) {
    if (icon.empty() || icon.size() > 4096) return false;
    // Without the cast, UTF-8 bytes above 0x7F would count as control characters where char is
    // signed.
    if (std::any_of(icon.begin(), icon.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    return icon.find('/') == std::string_view::npos || icon.front() == '/';
}

}  // namespace quorvane
