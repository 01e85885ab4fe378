/*
 * Turns display events and direct calls into published snapshots. An event passes through handle,
 * which either withdraws the snapshot while a configuration begins or runs refresh to read the
 * displays, extend the catalog and build a new one. The generation rises with each such change,
 * and bindIdentity accepts a request only against the current generation and an unchanged reading.
 * The epoch ties events to the start call that subscribed to them.
 */
#include "display/DisplayInventoryController.h"

#include <algorithm>

#include "display/DisplayIdentityResolver.h"

namespace quorvane {
namespace {

// Used as a mask, so a begin notice with further bits set still counts: 5 & 1 is 1.
constexpr std::uint32_t beginConfigurationFlag = 1;

}  // namespace

DisplayInventoryController::DisplayInventoryController(DisplayTopologyReadingClient& reader,
                                                       DisplayReconfigurationObserving& events,
                                                       UuidGenerating& uuids,
                                                       std::vector<KnownDisplayIdentity> knownIdentities)
    : reader_(reader), events_(events), uuids_(uuids), knownIdentities_(std::move(knownIdentities)) {}

void DisplayInventoryController::start() {
    if (isRunning_) return;
    const std::uint64_t epoch = ++observationEpoch_;
    // Set before subscribing, because handle drops events while this is false and one could arrive
    // during registration.
    isRunning_ = true;
    observationError_.reset();
    const auto failure =
        events_.startObserving([weak = weak_from_this(), epoch](const DisplayReconfigurationEvent& event) {
            if (const auto inventory = weak.lock()) inventory->handle(event, epoch);
        });
    if (failure) {
        events_.stopObserving();
        isRunning_ = false;
        observationError_ = failure->code;
    }
    // Runs after a refusal too: the caller still gets a snapshot, but with isRunning_ false no
    // later event is handled and canBind refuses.
    refresh();
}

void DisplayInventoryController::stop() {
    // A handler from before this stop carries the old epoch, so handle ignores it even once a
    // later start sets isRunning_ again. The catalog and the last observation error are kept.
    ++observationEpoch_;
    events_.stopObserving();
    isRunning_ = false;
    isReconfiguring_ = false;
    generation_.set(generation_.get() + 1);
    snapshot_.set(std::nullopt);
    explicitBindings_.clear();
    lastReading_.reset();
}

void DisplayInventoryController::handle(const DisplayReconfigurationEvent& event, std::uint64_t epoch) {
    if (!isRunning_ || epoch != observationEpoch_) return;
    // Bindings belong to one display setup, and an event ends it. They are cleared before
    // onWillChange, so that callback already sees none.
    explicitBindings_.clear();
    call(onWillChange);
    if (event.kind == DisplayReconfigurationEvent::Kind::coreGraphics &&
        (event.flags & beginConfigurationFlag) != 0) {
        generation_.set(generation_.get() + 1);
        isReconfiguring_ = true;
        snapshot_.set(std::nullopt);
    } else {
        // Reached by any event that is not a begin notice, so a screen parameter change also ends
        // the reconfiguring state.
        isReconfiguring_ = false;
        refresh();
    }
    call(onSnapshotChanged);
}

void DisplayInventoryController::refresh() {
    generation_.set(generation_.get() + 1);
    const std::vector<KnownDisplayIdentity> catalogBefore = knownIdentities_.get();
    DisplayTopologyReading reading = reader_.readTopology();
    // Without an earlier reading there is nothing to compare, so bindings assigned before the
    // first refresh survive it. An equal reading keeps them as well.
    if (lastReading_ && !(*lastReading_ == reading)) explicitBindings_.clear();
    lastReading_ = reading;

    std::vector<DisplayIdentityCandidate> candidates;
    candidates.reserve(reading.displays.size());
    for (const auto& probe : reading.displays) candidates.push_back({probe.runtimeID, probe.evidence});
    // Resolved without bindings, so a bound display whose UUID is new to the catalog still gets an
    // entry of its own. The bindings take effect in the snapshot build below.
    const auto resolutions = resolveDisplayIdentities(candidates, knownIdentities_.get(), {});
    std::vector<KnownDisplayIdentity> minted;
    for (std::size_t i = 0; i < std::min(candidates.size(), resolutions.size()); ++i) {
        if (std::holds_alternative<DisplayIdentityResolution::NewIdentity>(resolutions[i].value)) {
            minted.push_back({DisplayIdentityID{uuids_.makeRandom()}, candidates[i].evidence});
        }
    }
    if (!minted.empty()) {
        knownIdentities_.modify([&](std::vector<KnownDisplayIdentity>& catalog) {
            catalog.insert(catalog.end(), minted.begin(), minted.end());
        });
    }
    // Built after the catalog has grown, so the new identities are in the list it is given.
    snapshot_.set(DisplayTopologySnapshot::build(reading, knownIdentities_.get(), explicitBindings_,
                                                 generation_.get()));
    if (knownIdentities_.get() != catalogBefore && onCatalogChanged) onCatalogChanged(knownIdentities_.get());
}

bool DisplayInventoryController::canBind(const DisplayIdentityID& identityID, std::uint32_t runtimeID,
                                         std::uint64_t expectedGeneration,
                                         std::vector<DisplayIdentityBinding>& bindings,
                                         DisplayTopologySnapshot& candidate) {
    if (!isRunning_ || isReconfiguring_ || expectedGeneration != generation_.get() || !lastReading_)
        return false;
    // Reads the platform again to catch a change whose event has not arrived yet; the stored
    // reading would no longer describe the connected displays.
    if (!(reader_.readTopology() == *lastReading_)) return false;
    const auto& snapshot = snapshot_.get();
    if (!snapshot) return false;
    const auto& displays = snapshot->signature.displays;
    const auto isTarget = [&](const TopologyDisplay& display) {
        return display.probe.runtimeID == runtimeID;
    };
    if (std::none_of(displays.begin(), displays.end(), isTarget)) return false;
    const auto& catalog = knownIdentities_.get();
    if (std::none_of(catalog.begin(), catalog.end(),
                     [&](const KnownDisplayIdentity& entry) { return entry.id == identityID; })) {
        return false;
    }
    const bool takenElsewhere =
        std::any_of(displays.begin(), displays.end(), [&](const TopologyDisplay& display) {
            return !isTarget(display) && display.identity.identityID() == identityID;
        });
    if (takenElsewhere) return false;

    // From here the output arguments are filled, even if the result is false, so the caller may
    // use them only on true. The controller's own state stays untouched.
    bindings = explicitBindings_;
    // A new binding replaces the display's old one: with 7 bound to A and 8 to B, binding 7 to C
    // leaves 8 to B and 7 to C.
    std::erase_if(bindings,
                  [&](const DisplayIdentityBinding& binding) { return binding.runtimeID == runtimeID; });
    bindings.push_back({runtimeID, identityID});
    // Stamped one ahead because bindIdentity raises the generation just before publishing: at
    // generation 4 the candidate carries 5.
    candidate = DisplayTopologySnapshot::build(*lastReading_, catalog, bindings, generation_.get() + 1);
    const auto& built = candidate.signature.displays;
    const bool bound = std::any_of(built.begin(), built.end(), [&](const TopologyDisplay& display) {
        return isTarget(display) && display.identity.identityID() == identityID;
    });
    // A conflict on any display refuses the request, not just one on the target.
    const bool conflicting = std::any_of(built.begin(), built.end(), [](const TopologyDisplay& display) {
        return display.identity ==
               DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::conflictingBinding);
    });
    return bound && !conflicting;
}

std::optional<WorkspaceValidationError> DisplayInventoryController::bindIdentity(
    const DisplayIdentityID& identityID, std::uint32_t runtimeID, std::uint64_t expectedGeneration) {
    std::vector<DisplayIdentityBinding> bindings;
    DisplayTopologySnapshot candidate;
    if (!canBind(identityID, runtimeID, expectedGeneration, bindings, candidate)) {
        return WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayReference};
    }
    call(onWillChange);
    explicitBindings_ = std::move(bindings);
    generation_.set(generation_.get() + 1);
    snapshot_.set(std::move(candidate));
    call(onSnapshotChanged);
    return std::nullopt;
}

}  // namespace quorvane
