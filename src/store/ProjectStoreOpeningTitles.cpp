#include "store/ProjectStore.h"

// The titles windows open with. Many applications map each new window under one generic title (their
// name, "New Tab") and give it its own a moment later: until then that title tells their windows apart
// from nothing.
namespace quorvane {
namespace {

// How long after its first sighting a window's opening title may still change; the longest a pairing
// waits for it.
constexpr Timestamp kTitleSettlingPeriod = 10;

}  // namespace

void ProjectStore::noteOpeningTitle(const WindowDescriptor& descriptor) {
    const auto [entry, added] = openingTitles_.try_emplace(
        descriptor.id, OpeningTitle{descriptor.bundleIdentifier, descriptor.title, now()});
    if (!added || !descriptor.title || descriptor.title->empty()) return;
    for (const auto& [window, other] : openingTitles_) {
        if (window == descriptor.id || other.bundleIdentifier != descriptor.bundleIdentifier ||
            other.title != descriptor.title)
            continue;
        genericTitles_[descriptor.bundleIdentifier].insert(*descriptor.title);
        return;
    }
}

std::unordered_set<WindowIdentifier> ProjectStore::unsettledTitleWindowIDs(
    const std::vector<WindowDescriptor>& windows) const {
    std::unordered_set<WindowIdentifier> unsettled;
    const Timestamp time = now();
    const std::optional<Timestamp> ownLaunch = processLaunchDate(processes_.ownPid());
    for (const WindowDescriptor& window : windows) {
        const auto opening = openingTitles_.find(window.id);
        if (opening == openingTitles_.end() || !window.title || window.title != opening->second.title ||
            time - opening->second.seenAt >= kTitleSettlingPeriod)
            continue;
        const auto generic = genericTitles_.find(window.bundleIdentifier);
        if (generic == genericTitles_.end() || !generic->second.contains(*window.title)) continue;
        const std::optional<Timestamp> launched = processLaunchDate(window.processIdentifier);
        if (!launched || (ownLaunch && *launched < *ownLaunch)) continue;
        unsettled.insert(window.id);
    }
    return unsettled;
}

}  // namespace quorvane
