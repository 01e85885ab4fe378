/*
 * Learns which titles tell an application's windows apart and corrects window pairings once they
 * do. noteOpeningTitle records first sightings and generic titles; unsettledTitleWindowIDs reads
 * both to name the windows whose title may still change. settleBindingsByOrder takes the pairings
 * in boundByOrder_ and, when a window shows a title that is not generic, confirms its record or
 * swaps records with the window holding the matching one.
 */
#include "platform/LogCategories.h"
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
    // Only the first sighting is stored; later calls for the same window leave its title and time
    // alone.
    const auto [entry, added] = openingTitles_.try_emplace(
        descriptor.id, OpeningTitle{descriptor.bundleIdentifier, descriptor.title, now()});
    // A window without a title is still remembered, so a title it gets later is not taken for its
    // opening one.
    if (!added || !descriptor.title || descriptor.title->empty()) return;
    // A title becomes generic once two windows of one application have opened with it: the first
    // "New Tab" is merely stored, the second adds it to genericTitles_.
    for (const auto& [window, other] : openingTitles_) {
        if (window == descriptor.id || other.bundleIdentifier != descriptor.bundleIdentifier ||
            other.title != descriptor.title)
            continue;
        genericTitles_[descriptor.bundleIdentifier].insert(*descriptor.title);
        return;
    }
}

// A window is unsettled while it still shows its opening title, that title is generic, and the
// settling period runs. First seen at 100, it can qualify at 109 (9 < 10) but not at 110.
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
        // Applications launched before this process are left out, as are those with an unknown
        // launch date. If this process's own date is unknown, the comparison is skipped.
        if (!launched || (ownLaunch && *launched < *ownLaunch)) continue;
        unsettled.insert(window.id);
    }
    return unsettled;
}

// An entry counts only while the window is still bound to the record it names; outdated entries
// stay in the map until settleBindingsByOrder erases them.
bool ProjectStore::isBoundByOrder(const WindowIdentifier& window) const {
    const auto found = boundByOrder_.find(window);
    return found != boundByOrder_.end() && recordID(window) == found->second;
}

// Returns a match for each pairing it confirms or changes. Windows with no usable title or a
// generic one are passed over and stay bound by order.
std::vector<WindowRecoveryMatch> ProjectStore::settleBindingsByOrder(
    const std::vector<WindowDescriptor>& windows) {
    std::erase_if(boundByOrder_, [&](const auto& entry) { return recordID(entry.first) != entry.second; });
    std::vector<WindowRecoveryMatch> settled;
    // A window given another record leaves that record's window bound by order, which may have its title
    // already: again until none changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (const WindowDescriptor& window : windows) {
            const auto own = boundByOrder_.find(window.id);
            const std::optional<std::string> title = fingerprintTitle(window.title);
            if (own == boundByOrder_.end() || !title) continue;
            const auto generic = genericTitles_.find(window.bundleIdentifier);
            if (generic != genericTitles_.end() && generic->second.contains(*window.title)) continue;
            const WindowRecordID ownRecord = own->second;
            boundByOrder_.erase(own);
            const auto& records = recordsByID_.get();
            // A copy, because the record may be edited before the bundle identifier is logged at
            // the end of the swap.
            const WindowFingerprint ownFingerprint = records.at(ownRecord).fingerprint;
            std::vector<std::pair<WindowIdentifier, WindowRecordID>> others;
            if (ownFingerprint.normalizedTitle != title)
                for (const auto& [other, record] : boundByOrder_) {
                    const PersistedWindowRecord& stored = records.at(record);
                    if (stored.fingerprint.bundleIdentifier == ownFingerprint.bundleIdentifier &&
                        stored.fingerprint.normalizedTitle == title)
                        others.emplace_back(other, record);
                }
            // With no candidate, or several sharing the title, the title singles out no other
            // record, so the window keeps its own. The decision is lateTitle if that record
            // already carries the title, otherwise order.
            if (others.size() != 1) {
                settled.push_back({ownRecord,
                                   window.id,
                                   WindowRecoveryMatchTier::exactTitle,
                                   {},
                                   ownFingerprint.normalizedTitle == title ? WindowRecoveryDecision::lateTitle
                                                                           : WindowRecoveryDecision::order});
                updateWindowTitle(window.id, window.title);
                continue;
            }
            const auto [otherWindow, otherRecord] = others.front();
            // Read before the swap. If window 1 holds A and window 2 holds B, and window 1's title
            // matches B, the result is 1 with B and 2 with A, so A's flag must move to B and B's
            // to A.
            const bool ownMinimized = records.at(ownRecord).quorvaneOwnedMinimizedState;
            const bool otherMinimized = records.at(otherRecord).quorvaneOwnedMinimizedState;
            boundByOrder_.erase(otherWindow);
            // Both windows let go first, so neither record is still held by the other window when
            // the crossed matches are applied.
            unbindWindow(window.id);
            unbindWindow(otherWindow);
            const std::vector<WindowRecoveryMatch> swapped{
                {otherRecord,
                 window.id,
                 WindowRecoveryMatchTier::exactTitle,
                 {},
                 WindowRecoveryDecision::lateTitle},
                {ownRecord,
                 otherWindow,
                 WindowRecoveryMatchTier::exactAccessibilityIdentifier,
                 {},
                 WindowRecoveryDecision::order}};
            if (applyRecoveryMatches(swapped)) return settled;
            // The minimised state the program owns goes with its window.
            editRecord(otherRecord, [&](PersistedWindowRecord& stored) {
                stored.quorvaneOwnedMinimizedState = ownMinimized;
            });
            editRecord(ownRecord, [&](PersistedWindowRecord& stored) {
                stored.quorvaneOwnedMinimizedState = otherMinimized;
            });
            checkInvariants({{window.id, otherWindow}, {ownRecord, otherRecord}});
            logging::windowing().notice(
                "A window of %{public}s paired by window order took the saved window its title tells",
                ownFingerprint.bundleIdentifier);
            settled.insert(settled.end(), swapped.begin(), swapped.end());
            changed = true;
        }
    }
    return settled;
}

}  // namespace quorvane
