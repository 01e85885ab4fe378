/*
 * Holds the workspace in observable fields: projects, window records, layouts and rules, plus the
 * runtime bindings between windows and records. `workspaceSnapshot` gathers the persistent part;
 * `replaceWorkspace` installs one and clears the window state, while `applyWorkspace` keeps the
 * bindings and so demands the same records and active project. Window bindings exist in two
 * mirrored maps, and each change of a window's record also renews its binding lifetime. Both
 * workspace installs validate first, change state only afterwards and end with `checkInvariants`,
 * which hands a violation to `fatalStop_`.
 */
#include "store/ProjectStore.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>

#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

// 0001-01-01 00:00:00 UTC in seconds since 2001-01-01: the date the invariant check stamps its snapshot with.
constexpr Timestamp kDistantPast = -63114076800.0;

// Brings text to Unicode NFC, so that IDs that differ only in composition compare equal: "e"
// followed by U+0301 becomes U+00E9. When ICU reports a failure the text comes back as it was, so
// sorting still has a key.
std::string canonicalText(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (nfc->isNormalized(unicode, status) && U_SUCCESS(status)) return text;
    // ICU calls do nothing when handed a failed status, so a failure of the check above must be
    // cleared before normalizing.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) return text;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

}  // namespace

// ---- Orders ----

bool projectComesBefore(const VirtualProject& first, const VirtualProject& second) {
    // The ID decides only between equal sort orders: orders 1 and 2 never reach the text
    // comparison, which spares them the normalization.
    if (first.sortOrder != second.sortOrder) return first.sortOrder < second.sortOrder;
    // UTF-8 byte order is the order of the Unicode scalar values.
    return canonicalText(first.id.rawValue) < canonicalText(second.id.rawValue);
}

void sortProjectsByOrder(std::vector<VirtualProject>& projects) {
    std::stable_sort(projects.begin(), projects.end(), projectComesBefore);
}

bool compareRecordsByID(const WindowRecordID& first, const WindowRecordID& second) {
    // Byte order of the UUIDs is the order of their upper-case texts.
    return first < second;
}

void sortRecordsByID(std::vector<PersistedWindowRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return compareRecordsByID(a.id, b.id); });
}

void sortDisplaysByIdentity(std::vector<TopologyDisplay>& displays) {
    // A display without an identity gets the empty key and so sorts ahead of the identified ones;
    // the stable sort keeps several such displays in their given order.
    const auto key = [](const TopologyDisplay& display) {
        const auto identity = display.identity.identityID();
        return identity ? identity->rawValue.uuidString() : std::string();
    };
    std::stable_sort(displays.begin(), displays.end(),
                     [&](const TopologyDisplay& a, const TopologyDisplay& b) { return key(a) < key(b); });
}

// ---- Construction and fields ----

ProjectStore::ProjectStore(std::vector<VirtualProject> projects, ProjectID activeProjectID,
                           Environment environment)
    : clock_(environment.clock),
      processes_(environment.processes),
      geometryWriteLease_(std::make_shared<GeometryWriteLease>()),
      uuids_(environment.uuids),
      fatalStop_(std::move(environment.fatalStop)) {
    sortProjectsByOrder(projects);
    std::unordered_set<ProjectID> identities;
    for (const auto& project : projects) identities.insert(project.id);
    // Duplicates collapse in the set: three projects of which two share an ID leave two
    // identities, and the sizes differ.
    if (identities.size() != projects.size() || !identities.contains(activeProjectID)) {
        fatalStop_("the store needs unique project identities and an active project among them");
    }
    std::vector<ProjectLayoutConfiguration> layouts;
    // Built before `projects` is moved from below, and in the sorted order, with one default
    // layout per project.
    for (const auto& project : projects)
        layouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(project.id));
    projects_.set(std::move(projects));
    activeProjectID_.set(std::move(activeProjectID));
    projectLayouts_.set(std::move(layouts));
}

void ProjectStore::setProjects(std::vector<VirtualProject> projects) {
    // Sorted before the set, so that `projects_` holds its order from the moment it changes.
    sortProjectsByOrder(projects);
    projects_.set(std::move(projects));
}

void ProjectStore::setRecordIDByWindowID(RecordIDByWindowID bindings) {
    // A copy, because the set below replaces the map and the renewal has to compare old with new.
    // Only the window-to-record direction changes here; `windowIDByRecordID_` must be brought in
    // line before the next `checkInvariants`.
    const RecordIDByWindowID previous = recordIDByWindowID_.get();
    recordIDByWindowID_.set(std::move(bindings));
    renewBindingLifetimes(previous);
}

Timestamp ProjectStore::now() const {
    return clock_.wallNow().secondsSinceReferenceDate;
}

std::optional<Timestamp> ProjectStore::processLaunchDate(std::int32_t processIdentifier) const {
    return processes_.processStartDate(processIdentifier);
}

// The result is the error, so none means that the project exists; `requireRecord` follows the same
// convention.
std::optional<ProjectStoreError> ProjectStore::requireProject(const ProjectID& project) const {
    for (const auto& candidate : projects_.get()) {
        if (candidate.id == project) return std::nullopt;
    }
    return ProjectStoreError::unknownProject(project);
}

std::optional<ProjectStoreError> ProjectStore::requireRecord(const WindowRecordID& record) const {
    if (recordsByID_.get().contains(record)) return std::nullopt;
    return ProjectStoreError::unknownRecord(record);
}

// Ends the current period of geometry work: the raised generation marks off what was read earlier,
// and the invalidated lease reaches those who still hold it. The capture topology is cleared too,
// so `captureKey` gives none until a new one is set.
void ProjectStore::pauseGeometry() {
    topologyGeneration_.modify([](std::uint64_t& generation) { ++generation; });
    geometryIsPaused_.set(true);
    displayCaptureTopology_.set(std::nullopt);
    geometryWriteLease_.get()->invalidate();
}

void ProjectStore::resumeGeometry() {
    topologyGeneration_.modify([](std::uint64_t& generation) { ++generation; });
    geometryIsPaused_.set(false);
    // A new lease rather than a revived one: work that still holds the lease from before the pause
    // stays invalid after the resume.
    geometryWriteLease_.set(std::make_shared<GeometryWriteLease>());
}

// Gives a key only for an extended topology whose signature has no issues; a missing snapshot, a
// missing key or another mode gives none.
std::optional<DisplayTopologyKey> ProjectStore::captureKey() const {
    const auto& snapshot = displayCaptureTopology_.get();
    if (!snapshot || !snapshot->signature.issues.empty() || !snapshot->topologyKey) return std::nullopt;
    if (snapshot->topologyKey->mode != DisplayTopologyKey::Mode::extended) return std::nullopt;
    return snapshot->topologyKey;
}

// ---- Whole workspace ----

PersistedWorkspace ProjectStore::workspaceSnapshot(std::optional<Timestamp> savedAt) const {
    PersistedWorkspace workspace;
    workspace.schemaVersion = PersistedWorkspace::currentSchemaVersion;
    workspace.projects = projects_.get();
    sortProjectsByOrder(workspace.projects);
    workspace.activeProjectID = activeProjectID_.get();
    workspace.windows.reserve(recordsByID_.get().size());
    for (const auto& [id, record] : recordsByID_.get()) workspace.windows.push_back(record);
    // Sorting makes the result independent of the map's iteration order, so equal records give
    // equal window lists.
    sortRecordsByID(workspace.windows);
    workspace.savedAt = savedAt ? *savedAt : now();
    workspace.automaticRoutingEnabled = automaticRoutingEnabled_.get();
    workspace.applicationRules = applicationRules_.get();
    workspace.projectLayouts = projectLayouts_.get();
    workspace.displayState = displayState_.get();
    return workspace;
}

std::optional<WorkspaceValidationError> ProjectStore::replaceWorkspace(const PersistedWorkspace& workspace) {
    // Checked before the first change, so a refused workspace leaves the store as it was.
    if (auto failure = workspace.validate()) return failure;
    setProjects(workspace.projects);
    displayState_.set(workspace.displayState);
    activeProjectID_.set(workspace.activeProjectID);
    automaticRoutingEnabled_.set(workspace.automaticRoutingEnabled);
    applicationRules_.set(workspace.applicationRules);
    projectLayouts_.set(workspace.projectLayouts);
    knownWindowIDs_.modify([](auto& set) { set.clear(); });
    openingTitles_.clear();
    boundByOrder_.clear();
    unrecordedFocus_.reset();
    {
        RecordMap records;
        for (const auto& record : workspace.windows) records.emplace(record.id, record);
        recordsByID_.set(std::move(records));
    }
    {
        // Copied before the clear, so the renewal still knows which windows were bound and can
        // erase their lifetimes.
        const RecordIDByWindowID previous = recordIDByWindowID_.get();
        recordIDByWindowID_.modify([](auto& map) { map.clear(); });
        renewBindingLifetimes(previous);
    }
    windowIDByRecordID_.modify([](auto& map) { map.clear(); });
    latestFocusedRecordByProject_.modify([](auto& map) { map.clear(); });
    fingerprintsByWindowID_.modify([](auto& map) { map.clear(); });
    windowServerIdentitiesByWindowID_.modify([](auto& map) { map.clear(); });
    framesByWindowID_.modify([](auto& map) { map.clear(); });
    frameWriteGenerations_.modify([](auto& map) { map.clear(); });
    frameTopologyGenerations_.modify([](auto& map) { map.clear(); });
    bindingWriteLeases_.modify([](auto& map) {
        // Invalidated before the map lets go of them, since a holder of the same lease would
        // otherwise not learn that the binding is gone.
        for (auto& [window, lease] : map) lease->invalidate();
        map.clear();
    });
    expectedFrameWrites_.modify([](auto& map) { map.clear(); });
    freeformRestorationPending_.modify([](auto& set) { set.clear(); });
    recordsAwaitingFrameRecovery_.modify([](auto& set) { set.clear(); });
    minimizeRequestsInFlight_.modify([](auto& map) { map.clear(); });

    // The IDs are collected first because `editRecord` modifies `recordsByID_`, which must not
    // happen while it is iterated. Sorting them gives the edits a fixed order.
    std::vector<WindowRecordID> pending;
    for (const auto& [id, record] : recordsByID_.get()) {
        if (record.pendingMinimize) pending.push_back(id);
    }
    std::sort(pending.begin(), pending.end(), compareRecordsByID);
    for (const auto& id : pending) {
        // Judged against the time of the save, not the present, so the time between saving and
        // loading doesn't count: a request made at 100 in a workspace saved at 130 is 30 seconds
        // old, however late it is loaded. It must also be read before the edit, which removes the
        // pending request whether it is valid or not.
        const bool valid = isPendingMinimizeValid(id, workspace.savedAt);
        editRecord(id, [&](PersistedWindowRecord& record) {
            if (valid) record.quorvaneOwnedMinimizedState = true;
            record.pendingMinimize.reset();
        });
    }
    // Runs once the records are in place, because the invariant check demands that each focus
    // entry name a present record of its own project.
    installLatestFocus(workspace.windows);
    checkInvariants();
    return std::nullopt;
}

std::optional<WorkspaceValidationError> ProjectStore::applyWorkspace(const PersistedWorkspace& workspace) {
    if (auto failure = workspace.validate()) return failure;
    RecordSet incoming;
    for (const auto& record : workspace.windows) incoming.insert(record.id);
    RecordSet current;
    for (const auto& [id, record] : recordsByID_.get()) current.insert(id);
    // The bindings survive this call, so the record IDs must be exactly those already held; their
    // order doesn't matter. A differing record set or active project is reported with the layouts
    // error kind, before anything has changed.
    if (incoming != current || workspace.activeProjectID != activeProjectID_.get()) {
        return WorkspaceValidationError{WorkspaceValidationError::Kind::invalidProjectLayouts};
    }
    setProjects(workspace.projects);
    applicationRules_.set(workspace.applicationRules);
    projectLayouts_.set(workspace.projectLayouts);
    displayState_.set(workspace.displayState);
    RecordMap records;
    for (const auto& record : workspace.windows) records.emplace(record.id, record);
    recordsByID_.set(std::move(records));
    latestFocusedRecordByProject_.modify([](auto& map) { map.clear(); });
    installLatestFocus(workspace.windows);
    // Records may carry other contents now, so the leases and the expected writes made under the
    // old ones are ended, although the bindings stay.
    bindingWriteLeases_.modify([](auto& map) {
        for (auto& [window, lease] : map) lease->invalidate();
        map.clear();
    });
    expectedFrameWrites_.modify([](auto& map) { map.clear(); });
    checkInvariants();
    return std::nullopt;
}

// Returns the first broken rule, or none. Bindings must be one to one and mirror each other, with
// a known window and an existing record on each side; if A points to R while R points to B, the
// first loop already reports it.
std::optional<std::string> ProjectStore::invariantViolation() const {
    const auto& windowsToRecords = recordIDByWindowID_.get();
    const auto& recordsToWindows = windowIDByRecordID_.get();
    if (windowsToRecords.size() != recordsToWindows.size()) return "window and record binding counts differ";
    for (const auto& [window, record] : windowsToRecords) {
        if (!knownWindowIDs_.get().contains(window)) return "a binding refers to an unknown window";
        if (!recordsByID_.get().contains(record)) return "a binding refers to a missing record";
        const auto mirrored = recordsToWindows.find(record);
        if (mirrored == recordsToWindows.end() || mirrored->second != window)
            return "window and record bindings disagree";
    }
    for (const auto& [record, window] : recordsToWindows) {
        const auto mirrored = windowsToRecords.find(window);
        if (mirrored == windowsToRecords.end() || mirrored->second != record)
            return "record and window bindings disagree";
    }
    for (const auto& [project, record] : latestFocusedRecordByProject_.get()) {
        const auto found = recordsByID_.get().find(record);
        if (found == recordsByID_.get().end() ||
            found->second.membership != WindowMembership::project(project))
            return "a project's latest focus refers to another project's record";
    }
    // `validate` returns the failure, so a value here means a violation. The fixed date spares a
    // reading of the clock.
    if (workspaceSnapshot(kDistantPast).validate())
        return "the workspace snapshot fails validation (WorkspaceValidationError)";
    return std::nullopt;
}

void ProjectStore::checkInvariants() const {
    if (auto reason = invariantViolation()) fatalStop_(*reason);
}

// ---- Per-window helpers ----

void ProjectStore::renewBindingLifetime(const WindowIdentifier& window,
                                        const std::optional<WindowRecordID>& before) {
    // Must run after the binding map has changed, with `before` taken from the time before the
    // change. A window that keeps its record keeps its lifetime; a first binding or a move from
    // one record to another gets a fresh UUID, and an unbound window loses its entry.
    const auto& bindings = recordIDByWindowID_.get();
    const auto now = bindings.find(window);
    const std::optional<WindowRecordID> after =
        now == bindings.end() ? std::nullopt : std::optional<WindowRecordID>(now->second);
    if (before == after) return;
    bindingLifetimes_.modify([&](auto& lifetimes) {
        if (after) {
            lifetimes[window] = uuids_.makeRandom();
        } else {
            lifetimes.erase(window);
        }
    });
}

void ProjectStore::renewBindingLifetimes(const RecordIDByWindowID& previous) {
    // The union of old and new windows is needed: the old map alone would miss windows just bound,
    // the new one alone those just unbound.
    std::unordered_set<WindowIdentifier> windows;
    for (const auto& [window, record] : previous) windows.insert(window);
    for (const auto& [window, record] : recordIDByWindowID_.get()) windows.insert(window);
    for (const auto& window : windows) {
        const auto before = previous.find(window);
        renewBindingLifetime(
            window, before == previous.end() ? std::nullopt : std::optional<WindowRecordID>(before->second));
    }
}

void ProjectStore::editBinding(const WindowIdentifier& window, const std::optional<WindowRecordID>& record) {
    const auto& bindings = recordIDByWindowID_.get();
    const auto found = bindings.find(window);
    // Copied out as a value, because the edit below overwrites or erases the entry that `found`
    // points to.
    const std::optional<WindowRecordID> before =
        found == bindings.end() ? std::nullopt : std::optional<WindowRecordID>(found->second);
    recordIDByWindowID_.modify([&](auto& map) {
        if (record) {
            map[window] = *record;
        } else {
            map.erase(window);
        }
    });
    // Unbinding leaves this entry alone, so a record still remembers the window it was last bound
    // to.
    if (record) lastBoundWindow_.insert_or_assign(*record, window);
    renewBindingLifetime(window, before);
}

ProjectStore::LeasePointer ProjectStore::bindingWriteLease(const WindowIdentifier& window) const {
    const auto found = bindingWriteLeases_.get().find(window);
    return found == bindingWriteLeases_.get().end() ? nullptr : found->second;
}

// Invalidates before erasing, so that work holding the lease sees its end; without a lease nothing
// happens.
void ProjectStore::dropBindingWriteLease(const WindowIdentifier& window) {
    bindingWriteLeases_.modify([&](auto& leases) {
        const auto found = leases.find(window);
        if (found == leases.end()) return;
        found->second->invalidate();
        leases.erase(found);
    });
}

// Tells whether an observed frame is the result of a write the store expects. The entry counts
// only for the same record and strictly before its expiry; otherwise it is erased, so asking can
// change state. A frame that doesn't match leaves a live entry in place for later observations.
bool ProjectStore::matchesExpectedFrameWrite(const WindowIdentifier& window, const WindowRecordID& record,
                                             const CodableFrame& frame) {
    const auto& writes = expectedFrameWrites_.get();
    const auto found = writes.find(window);
    if (found == writes.end()) return false;
    const ExpectedFrameWrite& write = found->second;
    if (write.recordID == record && write.expiresAt > clock_.uptime()) {
        // While the write is in flight any frame counts as expected, even one that matches none of
        // the listed frames.
        if (write.inFlight) return true;
        const Rect observed(frame.x, frame.y, frame.width, frame.height);
        return std::ranges::any_of(write.frames, [&](const CodableFrame& expected) {
            return framesMatchWithinTolerance(observed,
                                              Rect(expected.x, expected.y, expected.width, expected.height));
        });
    }
    expectedFrameWrites_.modify([&](auto& map) { map.erase(window); });
    return false;
}

bool ProjectStore::ownsMinimizedState(const WindowIdentifier& window) const {
    const auto bound = recordID(window);
    if (!bound) return false;
    const auto found = recordsByID_.get().find(*bound);
    return found != recordsByID_.get().end() && found->second.quorvaneOwnedMinimizedState;
}

bool ProjectStore::isPendingMinimizeValid(const WindowRecordID& record, Timestamp time) const {
    const auto found = recordsByID_.get().find(record);
    if (found == recordsByID_.get().end() || !found->second.pendingMinimize) return false;
    const PendingMinimize& pending = *found->second.pendingMinimize;
    // A record moved to another project since the request no longer honours it.
    if (found->second.membership != WindowMembership::project(pending.projectID)) return false;
    const double elapsed = time - pending.requestedAt;
    // The range is half open: 0 and 59.9 seconds pass, 60 doesn't, and a request dated after
    // `time` gives a negative age and fails.
    return elapsed >= 0 && elapsed < 60;
}

WindowAutomationMetadata ProjectStore::automationMetadata(const WindowDescriptor& descriptor) const {
    // The values are matched by position, so their order has to follow the fields of
    // `WindowAutomationMetadata`.
    WindowAutomationMetadata metadata{
        descriptor.id,         descriptor.bundleIdentifier, descriptor.hasPersistentBundleIdentifier,
        descriptor.role,       descriptor.subrole,          descriptor.accessibilityIdentifier,
        descriptor.frame,      descriptor.isMinimized,      descriptor.visibility,
        descriptor.fullScreen, descriptor.movable,          descriptor.resizable};
    // A window whose minimized state belongs to the store is reported as a visible candidate, so
    // automation doesn't take it for one minimized by someone else; other minimized windows keep
    // their real state.
    if (descriptor.isMinimized && ownsMinimizedState(descriptor.id)) {
        metadata.isMinimized = false;
        metadata.visibility = WindowVisibility::visibleCandidate;
    }
    return metadata;
}

// ---- Record editing ----

void ProjectStore::editRecord(const WindowRecordID& id,
                              const std::function<void(PersistedWindowRecord&)>& edit) {
    // An unknown ID is ignored before `modify`, which also keeps `at` below from throwing.
    if (!recordsByID_.get().contains(id)) return;
    recordsByID_.modify([&](RecordMap& records) { edit(records.at(id)); });
}

void ProjectStore::storeRecord(PersistedWindowRecord record) {
    recordsByID_.modify([&](RecordMap& records) { records.insert_or_assign(record.id, std::move(record)); });
}

// Works on the record it is given and stores nothing itself. A reference holds only while a rule
// with that ID exists and still names the record's bundle identifier; otherwise the origin stays
// an application rule but loses its rule ID.
void ProjectStore::dropStaleRuleReference(PersistedWindowRecord& record) const {
    const AssignmentOrigin& origin = record.assignmentOrigin;
    if (origin.kind != AssignmentOrigin::Kind::applicationRule || !origin.ruleID) return;
    const bool matches =
        std::ranges::any_of(applicationRules_.get(), [&](const ApplicationRoutingRule& rule) {
            return rule.id == *origin.ruleID && rule.bundleIdentifier == record.fingerprint.bundleIdentifier;
        });
    if (!matches) record.assignmentOrigin = AssignmentOrigin::applicationRule(std::nullopt);
}

}  // namespace quorvane
