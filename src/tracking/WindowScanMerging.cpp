/*
 * Turns one window scan into the descriptors that take the place of the registry's windows.
 * mergeScannedWindows starts from the scan's managed windows, adds minimised ones it can rebuild,
 * then appends registry descriptors for processes that could not be read and for windows the scan
 * did not list. minimizedWindowRecords feeds the rebuilding: it runs the recovery matcher over
 * saved records and keeps the matches that fit a minimised window and the store's bindings. The
 * registry is only read; the store is changed solely by marking a window closed.
 */
#include "tracking/WindowScanMerging.h"

#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "platform/AccessibilityNames.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

// The missing case needs its own test, because an empty optional compares unequal to both
// constants.
bool hasUnusableSubrole(const WindowDescriptor& window) {
    return !window.subrole || window.subrole == ax::subrole::unknown || window.subrole == ax::subrole::dialog;
}

// Only presence counts: an observed title that is an empty string still wins over a longer earlier
// one.
template <class T>
std::optional<T> firstOf(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? a : b;
}

// A minimised window the scan filtered out, described by its previous descriptor or its saved record;
// none unless that description is a standard window.
std::optional<WindowDescriptor> rebuildMinimized(const WindowDescriptor& observed,
                                                 const WindowDescriptor* previous,
                                                 const PersistedWindowRecord* record) {
    // Takes a pointer to member, so one lambda serves fields of different types; without a
    // previous descriptor it gives the field type's default value, and the uses below need no null
    // check.
    const auto fromPrevious = [&](auto field) {
        return previous ? previous->*field : std::remove_cvref_t<decltype(observed.*field)>{};
    };
    // The observed role and subrole are passed over, since for these windows the scan's answer is
    // what cannot be relied on. The previous descriptor answers first and the record fills what it
    // lacks.
    std::optional<std::string> role = fromPrevious(&WindowDescriptor::role);
    std::optional<std::string> subrole = fromPrevious(&WindowDescriptor::subrole);
    if (!role && record) role = record->fingerprint.role;
    if (!subrole && record) subrole = record->fingerprint.subrole;
    const auto identifier =
        firstOf(observed.accessibilityIdentifier, fromPrevious(&WindowDescriptor::accessibilityIdentifier));
    if (!isStandardApplicationWindow(role, subrole, identifier)) return std::nullopt;

    // Identity, process, application and the full-screen, movable and resizable flags come from
    // the scan alone. The descriptive fields fall back from scan to previous descriptor, and
    // title, document and frame then to the record.
    WindowDescriptor rebuilt;
    rebuilt.id = observed.id;
    rebuilt.accessibilityElement = observed.accessibilityElement;
    rebuilt.processIdentifier = observed.processIdentifier;
    rebuilt.bundleIdentifier = observed.bundleIdentifier;
    rebuilt.hasPersistentBundleIdentifier = observed.hasPersistentBundleIdentifier;
    rebuilt.applicationName = observed.applicationName;
    rebuilt.fullScreen = observed.fullScreen;
    rebuilt.movable = observed.movable;
    rebuilt.resizable = observed.resizable;
    rebuilt.title = firstOf(observed.title, fromPrevious(&WindowDescriptor::title));
    if (!rebuilt.title && record) rebuilt.title = record->fingerprint.normalizedTitle;
    rebuilt.accessibilityIdentifier = identifier;
    rebuilt.document = firstOf(observed.document, fromPrevious(&WindowDescriptor::document));
    if (!rebuilt.document && record) rebuilt.document = record->fingerprint.document;
    rebuilt.role = std::move(role);
    rebuilt.subrole = std::move(subrole);
    rebuilt.frame = firstOf(observed.frame, fromPrevious(&WindowDescriptor::frame));
    if (!rebuilt.frame && record && record->savedFrame) {
        const CodableFrame& saved = *record->savedFrame;
        rebuilt.frame = Rect(saved.x, saved.y, saved.width, saved.height);
    }
    rebuilt.windowServerIdentity =
        firstOf(observed.windowServerIdentity, fromPrevious(&WindowDescriptor::windowServerIdentity));
    // Set outright and not inherited, because the previous descriptor may date from when the
    // window was open and focused.
    rebuilt.isMinimized = true;
    rebuilt.isFocused = false;
    rebuilt.visibility = WindowVisibility::minimized;
    return rebuilt;
}

}  // namespace

bool isRecoveryCandidate(const WindowDescriptor& window) {
    return window.isMinimized && window.role == ax::role::window && hasUnusableSubrole(window);
}

bool isRecoveryCandidateRecord(const PersistedWindowRecord& record, const WindowDescriptor& window) {
    if (window.subrole == ax::subrole::dialog && window.bundleIdentifier != "com.apple.Safari") return false;
    // Two missing identifiers would compare equal as optionals, and so would two empty ones, so
    // both cases are ruled out before the comparison.
    const auto& identifier = record.fingerprint.accessibilityIdentifier;
    return identifier && !identifier->empty() && identifier == window.accessibilityIdentifier;
}

std::unordered_map<WindowIdentifier, PersistedWindowRecord> minimizedWindowRecords(
    const WindowDiscoverySnapshot& snapshot, const ProjectStore* store) {
    std::unordered_map<WindowIdentifier, PersistedWindowRecord> mapping;
    if (!store) return mapping;
    // Copying, sorting and matching the records is skipped unless at least one observed window
    // could use the answer.
    bool triggered = false;
    for (const WindowDescriptor& window : snapshot.observedWindows) {
        if (isRecoveryCandidate(window)) {
            triggered = true;
            break;
        }
    }
    if (!triggered) return mapping;

    // Copies, so the pointers taken in the match loop refer to this vector; it must not grow or be
    // reordered once that loop starts.
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : store->recordsByID().get()) {
        const WindowFingerprint& print = record.fingerprint;
        if (isStandardApplicationWindow(print.role, print.subrole, print.accessibilityIdentifier))
            records.push_back(record);
    }
    sortRecordsByID(records);

    // The matcher sees all observed windows, not just the candidates; matches to other windows are
    // dropped in the loop.
    const WindowRecoveryResult result = WindowRecoveryMatcher{}.match(records, snapshot.observedWindows);
    for (const WindowRecoveryMatch& match : result.matches) {
        const PersistedWindowRecord* record = nullptr;
        for (const PersistedWindowRecord& candidate : records) {
            if (candidate.id == match.recordID) {
                record = &candidate;
                break;
            }
        }
        const WindowDescriptor* window = nullptr;
        for (const WindowDescriptor& candidate : snapshot.observedWindows) {
            if (candidate.id == match.windowID) {
                window = &candidate;
                break;
            }
        }
        if (!record || !window || !isRecoveryCandidate(*window)) continue;
        // A match by exact window number stands on its own; one of another tier must also agree on
        // the accessibility identifier.
        if (match.tier != WindowRecoveryMatchTier::exactWindowNumber &&
            !isRecoveryCandidateRecord(*record, *window))
            continue;
        // Bindings are checked from both ends. If window W is bound to record A and the match
        // proposes B, it is dropped; so is a match of A to W when A is bound to another window. An
        // unbound side raises no objection.
        const auto boundRecord = store->recordID(window->id);
        const auto boundWindow = store->windowID(record->id);
        if ((boundRecord && *boundRecord != record->id) || (boundWindow && *boundWindow != window->id))
            continue;
        mapping.insert_or_assign(window->id, *record);
    }
    return mapping;
}

// The result lists fresh windows in scan order, then rebuilt minimised ones, then kept windows of
// failed processes, then carried ones; the last two groups follow the order of
// sortWindowDescriptors.
std::vector<WindowDescriptor> mergeScannedWindows(const WindowDiscoverySnapshot& snapshot,
                                                  const std::set<std::int32_t>& scannedProcesses,
                                                  const ManagedWindowRegistry& registry, ProjectStore* store,
                                                  AccessibilityClient& elements) {
    const auto& failed = snapshot.failedApplicationProcessIdentifiers;

    // Insertion order is kept beside the table so the result does not depend on hashing.
    std::unordered_map<WindowIdentifier, WindowDescriptor> fresh;
    std::vector<WindowIdentifier> freshOrder;
    const auto insertFresh = [&](WindowDescriptor descriptor) {
        // The identifier is copied before the descriptor is moved from. A repeated identifier
        // replaces the descriptor but keeps its first place in the order.
        const WindowIdentifier id = descriptor.id;
        if (fresh.insert_or_assign(id, std::move(descriptor)).second) freshOrder.push_back(id);
    };
    for (const WindowDescriptor& window : snapshot.managedWindows) insertFresh(window);

    const auto records = minimizedWindowRecords(snapshot, store);
    for (const WindowDescriptor& observed : snapshot.observedWindows) {
        if (fresh.contains(observed.id) || !observed.isMinimized) continue;
        const WindowDescriptor* previous = nullptr;
        // The registry's descriptor is used only for a window the store has bound to a record.
        // Without a store there is neither a previous descriptor nor a record to rebuild from.
        if (store && store->recordID(observed.id)) {
            if (const auto held = registry.windowsByID.find(observed.id); held != registry.windowsByID.end())
                previous = &held->second;
        }
        const auto record = records.find(observed.id);
        auto rebuilt =
            rebuildMinimized(observed, previous, record == records.end() ? nullptr : &record->second);
        if (rebuilt) insertFresh(std::move(*rebuilt));
    }

    std::unordered_set<WindowIdentifier> seen(freshOrder.begin(), freshOrder.end());
    // Observed windows count as seen even when the scan did not manage them, so a known window
    // that is now filtered out is dropped and not carried over as on another space.
    for (const WindowDescriptor& observed : snapshot.observedWindows) seen.insert(observed.id);

    std::vector<WindowDescriptor> previousWindows;
    previousWindows.reserve(registry.windowsByID.size());
    for (const auto& [id, descriptor] : registry.windowsByID) previousWindows.push_back(descriptor);
    sortWindowDescriptors(previousWindows);

    std::vector<WindowDescriptor> result;
    const std::optional<std::uint64_t> generation =
        store ? std::optional(store->topologyGeneration().get()) : std::nullopt;
    for (const WindowIdentifier& id : freshOrder) {
        WindowDescriptor& descriptor = fresh.at(id);
        // A process that could not be read contributes its last known windows below; keeping its
        // fresh ones too could list a window twice.
        if (failed.contains(descriptor.processIdentifier)) continue;
        descriptor.observationTopologyGeneration = generation;
        result.push_back(std::move(descriptor));
    }
    // These go back unchanged, including their earlier topology generation.
    for (const WindowDescriptor& window : previousWindows)
        if (failed.contains(window.processIdentifier)) result.push_back(window);

    for (const WindowDescriptor& window : previousWindows) {
        if (!scannedProcesses.contains(window.processIdentifier) ||
            failed.contains(window.processIdentifier) || seen.contains(window.id))
            continue;
        const AttributeRead role =
            elements.copyAttribute(window.accessibilityElement.rawValue, ax::attribute::role);
        // Only an invalid element counts as gone; after any other error the window is kept.
        if (role.error == AXError::invalidUIElement) {
            if (store) store->markWindowClosedInProcess(window.id);
            continue;
        }
        WindowDescriptor carried = window;
        carried.isFocused = false;
        carried.visibility = WindowVisibility::otherSpace;
        result.push_back(std::move(carried));
    }
    return result;
}

}  // namespace quorvane
