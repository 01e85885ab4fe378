/*
 * Links live windows to persisted records and decides which records outlast their windows.
 * Recovery matches, suspended bindings and returning windows all pass through bindWindow, which
 * keeps the link one to one; unbindWindow cuts it and leaves the record in place. Closings are
 * marked on the record and timed in closedAt_. When a process ends, forgetProcess must run first:
 * it fixes where the final burst of closings began. After that, settleEndedProcess retires the
 * records still marked closed, or releaseEndedProcess frees those of the burst for matching. The
 * rest normalizes titles and fingerprints and measures the grace period after a launch.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "model/UnicodeText.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "windows/WindowTitleText.h"

namespace quorvane {
namespace {

// Turns blank text into none, so a fingerprint has a single form for a missing value. Other text
// is returned untrimmed.
std::optional<std::string> presentAndNotBlank(const std::optional<std::string>& text) {
    if (!text || isBlank(*text)) return std::nullopt;
    return text;
}

}  // namespace

// Returns a copy, so changing the result does not change the store; use editRecord or storeRecord
// for that.
std::optional<PersistedWindowRecord> ProjectStore::record(const WindowRecordID& record) const {
    const auto found = recordsByID_.get().find(record);
    if (found == recordsByID_.get().end()) return std::nullopt;
    return found->second;
}

std::optional<WindowRecordID> ProjectStore::recordID(const WindowIdentifier& window) const {
    const auto found = recordIDByWindowID_.get().find(window);
    if (found == recordIDByWindowID_.get().end()) return std::nullopt;
    return found->second;
}

std::optional<WindowIdentifier> ProjectStore::windowID(const WindowRecordID& record) const {
    const auto found = windowIDByRecordID_.get().find(record);
    if (found == windowIDByRecordID_.get().end()) return std::nullopt;
    return found->second;
}

std::optional<Uuid> ProjectStore::bindingLifetime(const WindowIdentifier& window) const {
    const auto found = bindingLifetimes_.get().find(window);
    if (found == bindingLifetimes_.get().end()) return std::nullopt;
    return found->second;
}

// An unbound window, a missing record and an unassigned record all give none, so callers cannot
// tell them apart here.
std::optional<ProjectID> ProjectStore::projectID(const WindowIdentifier& window) const {
    const auto bound = recordID(window);
    if (!bound) return std::nullopt;
    const auto found = recordsByID_.get().find(*bound);
    if (found == recordsByID_.get().end() || found->second.membership.kind != WindowMembership::Kind::project)
        return std::nullopt;
    return found->second.membership.projectID;
}

// Windows without a project are left out of the map instead of being given an empty entry.
std::unordered_map<WindowIdentifier, ProjectID> ProjectStore::projectIDsByWindowID() const {
    std::unordered_map<WindowIdentifier, ProjectID> result;
    for (const auto& [window, record] : recordIDByWindowID_.get()) {
        const auto found = recordsByID_.get().find(record);
        if (found != recordsByID_.get().end() &&
            found->second.membership.kind == WindowMembership::Kind::project)
            result.emplace(window, found->second.membership.projectID);
    }
    return result;
}

// Answers only for a minimized window whose minimized state the store owns and whose record
// belongs to the configuration's project. Any other window gives none.
std::optional<WindowRecordID> ProjectStore::recordForDescriptor(
    const WindowDescriptor& descriptor, const ProjectLayoutConfiguration& configuration) const {
    if (!descriptor.isMinimized || !ownsMinimizedState(descriptor.id)) return std::nullopt;
    const auto bound = recordID(descriptor.id);
    if (!bound) return std::nullopt;
    const auto stored = record(*bound);
    if (!stored || stored->membership != WindowMembership::project(configuration.projectID))
        return std::nullopt;
    return bound;
}

// Returns true for a new binding and false when this exact pair was already bound. If either side
// is tied to something else it returns an error before changing anything, which keeps windows and
// records one to one.
Expected<bool, ProjectStoreError> ProjectStore::bindWindow(const WindowIdentifier& window,
                                                           const WindowRecordID& record) {
    if (!knownWindowIDs_.get().contains(window)) return Unexpected{ProjectStoreError::unknownWindow(window)};
    if (auto failure = requireRecord(record)) return Unexpected{*failure};
    if (const auto bound = recordID(window)) {
        if (*bound == record) return false;
        return Unexpected{ProjectStoreError::windowAlreadyBound(window, *bound)};
    }
    if (const auto holder = windowID(record))
        return Unexpected{ProjectStoreError::recordAlreadyBound(record, *holder)};
    editBinding(window, record);
    windowIDByRecordID_.modify([&](auto& map) { map[record] = window; });
    // A bound record is open again. Its closing mark and its time in closedAt_ go together,
    // because the end-of-process functions read them as a pair.
    editRecord(record, [](PersistedWindowRecord& stored) { stored.closedInProcess.reset(); });
    closedAt_.erase(record);
    const auto& identities = windowServerIdentitiesByWindowID_.get();
    const auto identity = identities.find(window);
    editRecord(record, [&](PersistedWindowRecord& stored) {
        // Written even when no identity is known, so the record does not keep that of a window it
        // was bound to earlier.
        stored.windowServerIdentity = identity == identities.end()
                                          ? std::nullopt
                                          : std::optional<WindowServerIdentity>(identity->second);
    });
    const Timestamp seen = now();
    editRecord(record, [&](PersistedWindowRecord& stored) { stored.lastSeenAt = seen; });
    checkInvariants({{window}, {record}});
    return true;
}

// Returns the record the window had, or none. The record itself is kept, and the write lease is
// dropped even if there was no binding.
std::optional<WindowRecordID> ProjectStore::unbindWindow(const WindowIdentifier& window) {
    dropBindingWriteLease(window);
    const auto bound = recordID(window);
    editBinding(window, std::nullopt);
    if (!bound) return std::nullopt;
    windowIDByRecordID_.modify([&](auto& map) { map.erase(*bound); });
    expectedFrameWrites_.modify([&](auto& map) { map.erase(window); });
    checkInvariants({{window}, {*bound}});
    return bound;
}

// Gives a returning window the record it was last bound to, provided the record still exists and
// no other window holds it. Does nothing for an unknown or already bound window.
std::optional<WindowRecordID> ProjectStore::bindHeldWindow(const WindowIdentifier& window) {
    if (!knownWindowIDs_.get().contains(window) || recordID(window)) return std::nullopt;
    for (const auto& [id, last] : lastBoundWindow_) {
        if (last != window || !recordsByID_.get().contains(id) || windowID(id)) continue;
        // The loop variable refers into lastBoundWindow_; the copy stays usable even if binding
        // changes that table.
        const WindowRecordID held = id;
        if (!bindWindow(window, held)) return std::nullopt;
        logging::windowing().notice(
            "Window %{public}lu of PID %{public}d is back and bound again to its record %{public}s",
            window.accessibilityElementHash, window.processIdentifier, held.rawValue.uuidString());
        return held;
    }
    return std::nullopt;
}

// Drops what was observed of the window and cuts its binding, but keeps the record. The entry in
// lastBoundWindow_ is not erased here, which is what bindHeldWindow relies on if the window comes
// back.
void ProjectStore::forgetWindow(const WindowIdentifier& window) {
    knownWindowIDs_.modify([&](auto& set) { set.erase(window); });
    if (unrecordedFocus_ == window) unrecordedFocus_.reset();
    openingTitles_.erase(window);
    boundByOrder_.erase(window);
    fingerprintsByWindowID_.modify([&](auto& map) { map.erase(window); });
    windowServerIdentitiesByWindowID_.modify([&](auto& map) { map.erase(window); });
    framesByWindowID_.modify([&](auto& map) { map.erase(window); });
    frameWriteGenerations_.modify([&](auto& map) { map.erase(window); });
    frameTopologyGenerations_.modify([&](auto& map) { map.erase(window); });
    unbindWindow(window);
    checkInvariants({{window}, {}});
}

// Has to be called while the window is still bound, because the record is found through the
// binding. After unbindWindow this does nothing.
void ProjectStore::markWindowClosedInProcess(const WindowIdentifier& window) {
    const auto bound = recordID(window);
    if (!bound || !recordsByID_.get().contains(*bound)) return;
    markRecordClosed(*bound, window.processIdentifier);
}

void ProjectStore::markRecordClosed(const WindowRecordID& record, std::int32_t processIdentifier) {
    // The launch date is stored with the process identifier because the system reuses identifiers;
    // forgetRecordsClosedInEndedProcesses compares both.
    const ClosedWindowProcess closed{processIdentifier, processLaunchDate(processIdentifier)};
    editRecord(record, [&](PersistedWindowRecord& stored) { stored.closedInProcess = closed; });
    editRecord(record, [](PersistedWindowRecord& stored) { stored.pendingMinimize.reset(); });
    closedAt_[record] = now();
}

// Copies the process's bindings aside and leaves the live ones in place. A later suspension
// overwrites the entry of the same window.
void ProjectStore::suspendBindings(std::int32_t processIdentifier) {
    RecordIDByWindowID parked;
    for (const auto& [window, record] : recordIDByWindowID_.get()) {
        if (window.processIdentifier == processIdentifier) parked.emplace(window, record);
    }
    if (parked.empty()) return;
    suspendedBindings_.modify([&](auto& map) {
        for (const auto& [window, record] : parked) map[window] = record;
    });
}

// Returns only the bindings made by this call. A parked entry is taken out as soon as its window
// appears, so it is tried once, whether or not it can still be used.
ProjectStore::RecordIDByWindowID ProjectStore::restoreSuspendedBindings(
    const std::vector<WindowDescriptor>& windows) {
    RecordIDByWindowID restored;
    for (const auto& descriptor : windows) {
        const WindowIdentifier& window = descriptor.id;
        std::optional<WindowRecordID> parked;
        suspendedBindings_.modify([&](auto& map) {
            const auto found = map.find(window);
            if (found == map.end()) return;
            parked = found->second;
            map.erase(found);
        });
        if (!parked) continue;
        // The record must still exist, the window must be known, and both must be free; a binding
        // made in the meantime wins over the parked one.
        if (!recordsByID_.get().contains(*parked) || !knownWindowIDs_.get().contains(window) ||
            recordID(window) || windowID(*parked))
            continue;
        const auto bound = bindWindow(window, *parked);
        if (bound && *bound) restored.emplace(window, *parked);
    }
    return restored;
}

namespace {
// Windows that go within this time of one another at their application's end went with it.
constexpr Timestamp kApplicationEndBurst = 1.0;
// How long after its last window went an application's end may be seen: the window list that tells it is
// read again only after the windows' closing was reported, seconds later on a loaded machine.
constexpr Timestamp kApplicationEndLag = 4.0;
}  // namespace

// Marks the records still open at the end as closed, without touching those closed earlier. If two
// or more then fall into the final burst, their marks are cleared; a burst of one keeps its mark
// until settleEndedProcess or releaseEndedProcess decides.
void ProjectStore::forgetProcess(std::int32_t processIdentifier,
                                 const std::vector<WindowRecordID>& recordsOpenAtEnd) {
    RecordIDByWindowID kept;
    for (const auto& [window, record] : suspendedBindings_.get()) {
        if (window.processIdentifier != processIdentifier) kept.emplace(window, record);
    }
    suspendedBindings_.set(std::move(kept));
    std::erase_if(closedAt_, [&](const auto& entry) { return !recordsByID_.get().contains(entry.first); });
    std::erase_if(lastBoundWindow_,
                  [&](const auto& entry) { return !recordsByID_.get().contains(entry.first); });
    // Taken from the closings seen before the end, not from the windows that go with it now.
    endBurstStart_[processIdentifier] = endBurstStart(processIdentifier, now());
    std::vector<WindowRecordID> wentAtEnd = recordsOpenAtEnd;
    for (const auto& [id, window] : lastBoundWindow_)
        if (window.processIdentifier == processIdentifier) wentAtEnd.push_back(id);
    // An id can be listed twice, from the caller and from lastBoundWindow_. The second pass finds
    // it already marked and skips it, and records closed before the end keep their earlier time.
    for (const auto& id : wentAtEnd) {
        const auto stored = recordsByID_.get().find(id);
        if (stored != recordsByID_.get().end() && !stored->second.closedInProcess && !windowID(id))
            markRecordClosed(id, processIdentifier);
    }
    // Windows that went together with the application wait for its relaunch from now on.
    if (const auto burst = recordsClosedAtEnd(processIdentifier).first; burst.size() >= 2)
        clearClosedMarks(burst);
}

// Finds when the final run of closings began, or returns the end itself if none came close enough.
// With an end at 100 and closings at 97, 96.5 and 94, the first is within 4 and the second within
// 1 of the first, but 94 is 2.5 further back, so the burst starts at 96.5.
Timestamp ProjectStore::endBurstStart(std::int32_t processIdentifier, Timestamp end) const {
    std::vector<Timestamp> closings;
    for (const auto& [id, stored] : recordsByID_.get()) {
        const auto closed = closedAt_.find(id);
        if (stored.closedInProcess && stored.closedInProcess->processIdentifier == processIdentifier &&
            closed != closedAt_.end())
            closings.push_back(closed->second);
    }
    // Newest first, because the walk goes backwards and stops at the first gap that is too long.
    std::ranges::sort(closings, std::greater<>());
    // The last closings may be seen up to the lag before the end; the burst goes back from them through
    // closings that follow one another closely.
    Timestamp start = end;
    // The long gap applies only between the end and the last closing; after the first step the
    // short one takes over. A closing exactly at the limit still counts.
    Timestamp gap = kApplicationEndLag;
    for (const Timestamp closing : closings) {
        if (start - closing > gap) break;
        start = closing;
        gap = kApplicationEndBurst;
    }
    return start;
}

// The first list holds the closings of the final burst, the second those before it. Without a
// start noted by forgetProcess, the burst is whatever closed within the last second.
std::pair<std::vector<WindowRecordID>, std::vector<WindowRecordID>> ProjectStore::recordsClosedAtEnd(
    std::int32_t processIdentifier) const {
    const auto ended = endBurstStart_.find(processIdentifier);
    const Timestamp start = ended != endBurstStart_.end() ? ended->second : now() - kApplicationEndBurst;
    std::vector<WindowRecordID> burst;
    std::vector<WindowRecordID> earlier;
    for (const auto& [id, stored] : recordsByID_.get()) {
        if (!stored.closedInProcess || stored.closedInProcess->processIdentifier != processIdentifier)
            continue;
        // A record marked closed but without a known time counts as earlier, since nothing ties it
        // to the end.
        const auto closed = closedAt_.find(id);
        const bool atEnd = closed != closedAt_.end() && closed->second >= start;
        (atEnd ? burst : earlier).push_back(id);
    }
    return {std::move(burst), std::move(earlier)};
}

// Without the mark an unbound record shows up in matchableRecords again and can be matched to a
// new window.
void ProjectStore::clearClosedMarks(const std::vector<WindowRecordID>& records) {
    for (const auto& id : records) {
        closedAt_.erase(id);
        editRecord(id, [](PersistedWindowRecord& stored) { stored.closedInProcess.reset(); });
    }
}

// Retires both groups and returns the ids removed. A burst of two or more has already lost its
// marks in forgetProcess and so is no longer among them.
std::vector<WindowRecordID> ProjectStore::settleEndedProcess(std::int32_t processIdentifier) {
    auto [burst, earlier] = recordsClosedAtEnd(processIdentifier);
    // Erased only after the split above has read it; a leftover start would be applied to a later
    // process with the same identifier.
    endBurstStart_.erase(processIdentifier);
    earlier.insert(earlier.end(), burst.begin(), burst.end());
    return retireRecords(std::move(earlier));
}

// Frees only the burst. Windows closed earlier keep their marks and stay out of matching.
void ProjectStore::releaseEndedProcess(std::int32_t processIdentifier) {
    clearClosedMarks(recordsClosedAtEnd(processIdentifier).first);
    endBurstStart_.erase(processIdentifier);
}

// Retires records whose closing process is gone or whose identifier now belongs to another launch.
// A record closed under a launch at 1000 is retired if that identifier now reports 2000, and kept
// while it still reports 1000.
std::vector<WindowRecordID> ProjectStore::forgetRecordsClosedInEndedProcesses() {
    std::vector<WindowRecordID> ended;
    for (const auto& [id, stored] : recordsByID_.get()) {
        const auto& closed = stored.closedInProcess;
        if (closed && processLaunchDate(closed->processIdentifier) != closed->launchedAt) ended.push_back(id);
    }
    return retireRecords(std::move(ended));
}

// Sorting makes the order of removal independent of the map's iteration order. Records that
// removeRecord refuses, such as bound ones, are missing from the result.
std::vector<WindowRecordID> ProjectStore::retireRecords(std::vector<WindowRecordID> records) {
    std::sort(records.begin(), records.end(), compareRecordsByID);
    std::vector<WindowRecordID> removed;
    for (const auto& id : records) {
        closedAt_.erase(id);
        if (!removeRecord(id)) removed.push_back(id);
    }
    return removed;
}

// Retires unbound project records that repeat a bound record of the same application, so a copy
// does not linger beside the one in use.
std::vector<WindowRecordID> ProjectStore::retireRepeatedRecords(const std::string& bundleIdentifier) {
    const auto ofApplication = [&](const PersistedWindowRecord& stored) {
        return stored.fingerprint.bundleIdentifier == bundleIdentifier;
    };
    // These pointers lead into recordsByID_, so the map must not change while they are in use.
    // That is why the ids are collected first and retired only at the end.
    std::vector<const PersistedWindowRecord*> kept;
    for (const auto& [id, stored] : recordsByID_.get())
        if (ofApplication(stored) && windowID(id)) kept.push_back(&stored);
    std::vector<WindowRecordID> repeated;
    for (const auto& [id, stored] : recordsByID_.get()) {
        // Records marked closed are left to the end-of-process functions, and unassigned ones are
        // not considered.
        if (!ofApplication(stored) || windowID(id) || stored.closedInProcess ||
            stored.membership.kind != WindowMembership::Kind::project)
            continue;
        // Bound in this run to a window of a process that still runs, it may get that window back.
        const auto last = lastBoundWindow_.find(id);
        if (last != lastBoundWindow_.end() && processLaunchDate(last->second.processIdentifier)) continue;
        if (std::ranges::any_of(
                kept, [&](const PersistedWindowRecord* bound) { return repeatsRecord(stored, *bound); }))
            repeated.push_back(id);
    }
    return retireRecords(std::move(repeated));
}

// The window list plays no part in the result: every stored record that is unbound and not marked
// closed is offered, sorted so that matching sees a stable order.
std::vector<PersistedWindowRecord> ProjectStore::matchableRecords(
    const std::vector<WindowDescriptor>&) const {
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, stored] : recordsByID_.get()) {
        if (!windowIDByRecordID_.get().contains(id) && !stored.closedInProcess) records.push_back(stored);
    }
    sortRecordsByID(records);
    return records;
}

// Stops at the first match that cannot be bound and returns its error; matches applied before it
// stay in place.
std::optional<ProjectStoreError> ProjectStore::applyRecoveryMatches(
    const std::vector<WindowRecoveryMatch>& matches) {
    for (const auto& match : matches) {
        const auto bound = bindWindow(match.windowID, match.recordID);
        if (!bound) return bound.error();
        // Such a binding rests on order alone, so it is noted as provisional until assignWindow or
        // unassignWindow settles it.
        if (match.decision == WindowRecoveryDecision::order)
            boundByOrder_.insert_or_assign(match.windowID, match.recordID);
        const auto stored = record(match.recordID);
        // Waiting for frame recovery makes sense only for a project member that has a saved frame
        // to return to.
        if (stored && stored->membership.kind == WindowMembership::Kind::project && stored->savedFrame)
            recordsAwaitingFrameRecovery_.modify([&](auto& set) { set.insert(match.recordID); });
    }
    return std::nullopt;
}

namespace {
constexpr Timestamp kLaunchGracePeriod = 120;
}  // namespace

// The later of the process's launch and our own; none when neither is known.
std::optional<Timestamp> ProjectStore::launchGraceStart(std::int32_t processIdentifier) const {
    std::optional<Timestamp> latest;
    for (const auto pid : {processIdentifier, processes_.ownPid()}) {
        const auto launched = processLaunchDate(pid);
        if (launched && (!latest || *launched > *latest)) latest = launched;
    }
    return latest;
}

// An unknown start counts as within the period. With the process launched at 1000 and our own at
// 1050, the period starts at 1050, so 1169 is still inside and 1170 is not.
bool ProjectStore::isWithinLaunchGracePeriod(std::int32_t processIdentifier) const {
    const auto start = launchGraceStart(processIdentifier);
    return !start || now() - *start < kLaunchGracePeriod;
}

// Gives none when the start is unknown. isWithinLaunchGracePeriod stays true in that case, so a
// caller must not read none as a period that is over.
std::optional<Timestamp> ProjectStore::launchGracePeriodEnd(std::int32_t processIdentifier) const {
    const auto start = launchGraceStart(processIdentifier);
    if (!start) return std::nullopt;
    return *start + kLaunchGracePeriod;
}

// Gives none for a missing title and for one that is blank after normalizing, so titles compare
// equal whenever neither says anything.
std::optional<std::string> ProjectStore::fingerprintTitle(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    auto normalized = normalizedWindowTitle(*title);
    if (!normalized || isBlank(*normalized)) return std::nullopt;
    return normalized;
}

// Returns true only when the title on the stored record changed. The observed fingerprint may have
// been updated even when the result is false.
bool ProjectStore::updateWindowTitle(const WindowIdentifier& window,
                                     const std::optional<std::string>& title) {
    const auto known = fingerprintsByWindowID_.get().find(window);
    if (known == fingerprintsByWindowID_.get().end()) return false;
    std::optional<std::string> normalized = fingerprintTitle(title);
    if (known->second.normalizedTitle != normalized)
        fingerprintsByWindowID_.modify([&](auto& map) { map.at(window).normalizedTitle = normalized; });
    const auto bound = recordID(window);
    // For a binding made by order the record keeps its stored title, since the window may not be
    // the one the title came from.
    if (!bound || isBoundByOrder(window)) return false;
    const auto stored = recordsByID_.get().find(*bound);
    if (stored == recordsByID_.get().end() || stored->second.fingerprint.normalizedTitle == normalized)
        return false;
    editRecord(*bound,
               [&](PersistedWindowRecord& edited) { edited.fingerprint.normalizedTitle = normalized; });
    checkInvariants({{window}, {*bound}});
    return true;
}

// Blank fields become none, and a blank bundle identifier is replaced by one made from the process
// identifier, so that field is never blank.
WindowFingerprint ProjectStore::windowFingerprint(const WindowDescriptor& descriptor) {
    WindowFingerprint fingerprint;
    fingerprint.bundleIdentifier = isBlank(descriptor.bundleIdentifier)
                                       ? "unknown." + std::to_string(descriptor.processIdentifier)
                                       : descriptor.bundleIdentifier;
    fingerprint.accessibilityIdentifier = presentAndNotBlank(descriptor.accessibilityIdentifier);
    fingerprint.document = presentAndNotBlank(descriptor.document);
    fingerprint.normalizedTitle = fingerprintTitle(descriptor.title);
    fingerprint.role = presentAndNotBlank(descriptor.role);
    fingerprint.subrole = presentAndNotBlank(descriptor.subrole);
    return fingerprint;
}

}  // namespace quorvane
