/*
 * Keeps what is observed about windows' frames apart from what the store itself writes to them. An
 * observation goes first into maps keyed by window; refreshRecordObservations then copies from
 * those maps into the persisted record bound to the window. A write is announced with
 * beginExpectedFrameWrite and closed with completeExpectedFrameWrite using the token it returned,
 * so that frames it causes are not taken for the user's own placement. Records awaiting frame
 * recovery or freeform restoration keep the frames they hold until a verified write or an accepted
 * restored frame releases them.
 */
#include <algorithm>

#include "model/ApplicationRoutingRule.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"

namespace quorvane {
namespace {

constexpr std::size_t kMaximumExpectedFrames = 8;
constexpr std::size_t kMaximumExpectedWrites = 256;
// A write begun at 100 s is expected until 105 s. Completion restarts the clock with the shorter
// span: completed at 101 s, the same write is expected until 103 s.
constexpr Duration kInFlightValidity = std::chrono::seconds(5);
constexpr Duration kCompletedValidity = std::chrono::seconds(2);

// The descriptor's frame when it passes the stored-frame test.
std::optional<CodableFrame> validFrame(const WindowDescriptor& descriptor) {
    if (!descriptor.frame) return std::nullopt;
    const CodableFrame frame = store_geometry::codableFrameOf(*descriptor.frame);
    if (!frame.validatedRect()) return std::nullopt;
    return frame;
}

}  // namespace

// Returns null for an unassigned record and for a project without a layout entry. The pointer goes
// into projectLayouts_, so don't hold it across a change to that list.
const ProjectLayoutConfiguration* ProjectStore::layoutConfigurationOf(
    const PersistedWindowRecord& record) const {
    if (record.membership.kind != WindowMembership::Kind::project) return nullptr;
    for (const auto& layout : projectLayouts_.get()) {
        if (layout.projectID == record.membership.projectID) return &layout;
    }
    return nullptr;
}

// An explicit override wins in both directions, so a window can be kept out of floating although
// its application is on the floating list. Only `automatic` consults the list, and without a
// configuration it means not floating.
bool ProjectStore::floatsInLayout(const PersistedWindowRecord& record,
                                  const ProjectLayoutConfiguration* configuration) {
    if (record.layoutOverride != WindowLayoutOverride::automatic)
        return record.layoutOverride == WindowLayoutOverride::floating;
    if (configuration == nullptr) return false;
    const auto& floating = configuration->floatingApplicationBundleIdentifiers;
    return std::ranges::find(floating, record.fingerprint.bundleIdentifier) != floating.end();
}

// Stores the frame together with the display topology it belongs to. While geometry is paused the
// frame gets no generation, which later keeps it from becoming a freeform frame.
void ProjectStore::storeObservedFrame(const WindowDescriptor& descriptor, const CodableFrame& frame) {
    framesByWindowID_.modify([&](auto& map) { map[descriptor.id] = frame; });
    frameTopologyGenerations_.modify([&](auto& map) {
        if (geometryIsPaused_.get()) {
            map.erase(descriptor.id);
        } else {
            // The descriptor's own generation comes first: a window read under generation 4 but
            // stored under 5 stays marked 4, and so fails the current-topology test in
            // refreshRecordObservations.
            map[descriptor.id] = descriptor.observationTopologyGeneration.value_or(topologyGeneration_.get());
        }
    });
}

void ProjectStore::recordObservedWindow(const WindowDescriptor& descriptor) {
    // Must run before the insert below, which would make each window look already known.
    if (!knownWindowIDs_.get().contains(descriptor.id)) noteFocusOnFirstSight(descriptor);
    knownWindowIDs_.modify([&](auto& set) { set.insert(descriptor.id); });
    noteOpeningTitle(descriptor);
    fingerprintsByWindowID_.modify([&](auto& map) { map[descriptor.id] = windowFingerprint(descriptor); });
    if (descriptor.windowServerIdentity) {
        windowServerIdentitiesByWindowID_.modify(
            [&](auto& map) { map[descriptor.id] = *descriptor.windowServerIdentity; });
    }
    // An absent or invalid frame leaves the last valid one in place.
    if (const auto frame = validFrame(descriptor)) storeObservedFrame(descriptor, *frame);
    checkInvariants({{descriptor.id}, {}});
}

// Changes only the record passed in, and reads only the per-window maps. The observation must
// therefore be stored first, and the caller must put the record back.
void ProjectStore::refreshRecordObservations(PersistedWindowRecord& record, const WindowIdentifier& window,
                                             Timestamp time) {
    const auto& fingerprints = fingerprintsByWindowID_.get();
    if (const auto observed = fingerprints.find(window); observed != fingerprints.end()) {
        const std::string storedBundle = record.fingerprint.bundleIdentifier;
        // Saved before the assignment below replaces the whole fingerprint, so that a window bound
        // by order can get its record's title back.
        std::optional<std::string> storedTitle = std::move(record.fingerprint.normalizedTitle);
        record.fingerprint = observed->second;
        if (isBoundByOrder(window)) record.fingerprint.normalizedTitle = std::move(storedTitle);
        // An application seen once without its identifier (a synthetic "unknown.<pid>") keeps the stable
        // identifier the record already has.
        if (isStableBundleIdentifier(storedBundle) &&
            !isStableBundleIdentifier(record.fingerprint.bundleIdentifier))
            record.fingerprint.bundleIdentifier = storedBundle;
        // Runs once the bundle identifier is final, because a rule reference holds only while the
        // rule names that identifier.
        dropStaleRuleReference(record);
    }
    const auto& identities = windowServerIdentitiesByWindowID_.get();
    const auto identity = identities.find(window);
    record.windowServerIdentity =
        identity == identities.end() ? std::nullopt : std::optional<WindowServerIdentity>(identity->second);

    // A record awaiting recovery keeps its saved frame; copying the observed one here would lose
    // the frame to be restored.
    if (!recordsAwaitingFrameRecovery_.get().contains(record.id)) {
        const auto& frames = framesByWindowID_.get();
        if (const auto observed = frames.find(window); observed != frames.end()) {
            const CodableFrame& frame = observed->second;
            record.savedFrame = frame;

            const ProjectLayoutConfiguration* configuration = layoutConfigurationOf(record);
            const bool floating = floatsInLayout(record, configuration);
            const auto& generations = frameTopologyGenerations_.get();
            const auto generation = generations.find(window);
            // True where no tiling decides the position. A project record that doesn't float and
            // has no layout configuration is not free.
            const bool freeLayout =
                record.membership.kind == WindowMembership::Kind::unassigned || floating ||
                (configuration != nullptr && configuration->preset == LayoutPreset::freeform);
            const bool inRecovery = std::ranges::any_of(
                displayState_.get().recoveryStates,
                [&](const WindowDisplayRecoveryState& state) { return state.recordID == record.id; });
            // savedFrame follows each observation that gets this far, but freeformFrame takes only
            // a placement made under the present displays and not by the store's own write. With a
            // frame of generation 4 and a current generation of 5, savedFrame changes and
            // freeformFrame stays.
            if (!geometryIsPaused_.get() && generation != generations.end() &&
                generation->second == topologyGeneration_.get() && freeLayout && !inRecovery &&
                !freeformRestorationPending_.get().contains(record.id) &&
                !matchesExpectedFrameWrite(window, record.id, frame)) {
                record.freeformFrame = frame;
            }
        }
    }
    record.lastSeenAt = time;
}

// False means the record was not updated, yet the window maps may still have changed, since the
// observation is recorded before the checks.
bool ProjectStore::captureWindowFrame(const WindowDescriptor& descriptor,
                                      const std::optional<WindowRecordID>& expectedRecord) {
    recordObservedWindow(descriptor);
    const auto bound = recordID(descriptor.id);
    if (!bound || recordsAwaitingFrameRecovery_.get().contains(*bound)) return false;
    // The window may have been bound to another record since the caller looked; its frame must not
    // go to that one.
    if (expectedRecord && *expectedRecord != *bound) return false;
    auto stored = record(*bound);
    if (!stored) return false;
    const auto frame = validFrame(descriptor);
    if (!frame) return false;
    fingerprintsByWindowID_.modify([&](auto& map) { map[descriptor.id] = windowFingerprint(descriptor); });
    storeObservedFrame(descriptor, *frame);
    refreshRecordObservations(*stored, descriptor.id, now());
    storeRecord(*stored);
    captureWorkingPlacement(descriptor, *stored);
    checkInvariants({{descriptor.id}, {*bound}, true});
    return true;
}

// Ends the window's earlier lease before anything else. A window without a record still gets a
// token, but no lease and no entry, so completing with that token does nothing.
Uuid ProjectStore::beginExpectedFrameWrite(const WindowIdentifier& window, const CodableFrame& target) {
    dropBindingWriteLease(window);
    frameWriteGenerations_.modify([&](auto& map) { ++map[window]; });
    const Uuid token = uuids_.makeRandom();
    const UptimeInstant current = clock_.uptime();

    // A write still in flight when its time runs out loses its lease, so that it stops. A completed write
    // keeps its lease: the lease stands for the binding its write was made under until a newer write, a
    // binding change or display handling ends it, and a layout run that is still placing other windows
    // checks it at its end.
    std::vector<WindowIdentifier> expired;
    for (const auto& [candidate, write] : expectedFrameWrites_.get()) {
        if (write.expiresAt <= current && write.inFlight) expired.push_back(candidate);
    }
    for (const auto& candidate : expired) dropBindingWriteLease(candidate);
    expectedFrameWrites_.modify([&](auto& map) {
        std::erase_if(map, [&](const auto& entry) { return entry.second.expiresAt <= current; });
    });

    const auto bound = recordID(window);
    if (!bound) return token;
    bindingWriteLeases_.modify([&](auto& map) { map[window] = std::make_shared<GeometryWriteLease>(); });

    // At 256 entries the one that expires first makes room. A write completed at 100 s expires at
    // 102 s and so goes before one begun at 100 s, which lasts until 105 s.
    if (expectedFrameWrites_.get().size() >= kMaximumExpectedWrites) {
        const auto& writes = expectedFrameWrites_.get();
        auto earliest = writes.begin();
        for (auto entry = writes.begin(); entry != writes.end(); ++entry) {
            if (entry->second.expiresAt < earliest->second.expiresAt) earliest = entry;
        }
        const WindowIdentifier evicted = earliest->first;
        dropBindingWriteLease(evicted);
        expectedFrameWrites_.modify([&](auto& map) { map.erase(evicted); });
    }

    // Collects the frames the window may still report: those of earlier writes, its last known
    // frame, then the new target.
    std::vector<CodableFrame> frames;
    if (const auto previous = expectedFrameWrites_.get().find(window);
        previous != expectedFrameWrites_.get().end())
        frames = previous->second.frames;
    if (const auto before = framesByWindowID_.get().find(window); before != framesByWindowID_.get().end())
        frames.push_back(before->second);
    frames.push_back(target);
    // Drops from the front, the oldest end, so the target survives: 7 earlier frames plus 2 new
    // ones make 9, and the first goes.
    if (frames.size() > kMaximumExpectedFrames)
        frames.erase(frames.begin(), frames.end() - static_cast<std::ptrdiff_t>(kMaximumExpectedFrames));

    // Replacing the entry also replaces its token, so a late completion of the previous write is
    // ignored.
    expectedFrameWrites_.modify([&](auto& map) {
        map.insert_or_assign(
            window, ExpectedFrameWrite{token, *bound, std::move(frames), current + kInFlightValidity, true});
    });
    return token;
}

// Takes effect only if the window is still bound to `record` and the token is that of its newest
// write. `observed` may be null; `verified` alone then still ends the recovery.
void ProjectStore::completeExpectedFrameWrite(const Uuid& token, const WindowIdentifier& window,
                                              const WindowRecordID& record, const WindowDescriptor* observed,
                                              bool verified) {
    if (recordID(window) != record) return;
    const auto found = expectedFrameWrites_.get().find(window);
    if (found == expectedFrameWrites_.get().end() || found->second.token != token) return;
    const UptimeInstant current = clock_.uptime();
    expectedFrameWrites_.modify([&](auto& map) {
        ExpectedFrameWrite& write = map.at(window);
        write.inFlight = false;
        write.expiresAt = current + kCompletedValidity;
    });
    const auto frame = observed != nullptr ? validFrame(*observed) : std::nullopt;
    if (frame) {
        // The window may have settled on a frame other than the target, so the real one is
        // expected too.
        expectedFrameWrites_.modify([&](auto& map) { map.at(window).frames.push_back(*frame); });
        framesByWindowID_.modify([&](auto& map) { map[window] = *frame; });
        // An unverified result must not replace the saved frame that recovery still needs.
        if (!verified && recordsAwaitingFrameRecovery_.get().contains(record)) return;
        editRecord(record, [&](PersistedWindowRecord& stored) { stored.savedFrame = *frame; });
    }
    if (verified) {
        clearFrameRecovery(window, record);
        freeformRestorationPending_.modify([&](auto& set) { set.erase(record); });
    }
}

// True only while the write is in flight, unexpired, under the same binding and with a valid
// lease. Expiry is tested here because an outdated entry can stay in the map until the next write
// begins.
bool ProjectStore::isExpectedFrameWrite(const WindowIdentifier& window) const {
    const auto found = expectedFrameWrites_.get().find(window);
    if (found == expectedFrameWrites_.get().end()) return false;
    const ExpectedFrameWrite& write = found->second;
    if (!write.inFlight || write.expiresAt <= clock_.uptime() || recordID(window) != write.recordID)
        return false;
    const auto lease = bindingWriteLease(window);
    return lease != nullptr && lease->isValid();
}

bool ProjectStore::isAwaitingFrameRecovery(const WindowIdentifier& window) const {
    const auto bound = recordID(window);
    return bound && recordsAwaitingFrameRecovery_.get().contains(*bound);
}

void ProjectStore::acceptRestoredFrame(const WindowDescriptor& descriptor) {
    if (descriptor.isMinimized || !validFrame(descriptor)) return;
    const auto bound = recordID(descriptor.id);
    if (!bound) return;
    // Both marks must go before the capture: captureWindowFrame refuses a record awaiting
    // recovery, and a pending restoration would keep freeformFrame from being updated.
    recordsAwaitingFrameRecovery_.modify([&](auto& set) { set.erase(*bound); });
    freeformRestorationPending_.modify([&](auto& set) { set.erase(*bound); });
    captureWindowFrame(descriptor, *bound);
}

// Does nothing if the window has since been bound to another record.
void ProjectStore::clearFrameRecovery(const WindowIdentifier& window, const WindowRecordID& record) {
    if (recordID(window) != record) return;
    recordsAwaitingFrameRecovery_.modify([&](auto& set) { set.erase(record); });
}

// Until the mark is removed, observations may update these records' savedFrame but not their
// freeformFrame.
void ProjectStore::markFreeformRestorationPending(const RecordSet& records) {
    freeformRestorationPending_.modify([&](auto& set) { set.insert(records.begin(), records.end()); });
}

}  // namespace quorvane
