#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Observable.h"
#include "display/DisplayReconfigurationObserving.h"
#include "display/DisplayTopology.h"
#include "display/DisplayTopologyReadingClient.h"
#include "model/WorkspaceValidationError.h"
#include "platform/UuidGenerating.h"

namespace quorvane {

// The live inventory of connected displays: follows reconfiguration events, reads the displays, gives
// every display with a platform UUID a durable identity in the known-display catalog, keeps the user's
// explicit bindings for the current display setup, and publishes a snapshot stamped with its generation.
// Main thread only. Create it with std::make_shared: event handlers hold it weakly.
class DisplayInventoryController : public std::enable_shared_from_this<DisplayInventoryController> {
public:
    using Callback = std::function<void()>;

    DisplayInventoryController(DisplayTopologyReadingClient& reader, DisplayReconfigurationObserving& events,
                               UuidGenerating& uuids, std::vector<KnownDisplayIdentity> knownIdentities = {});

    // Nil before the first refresh, during a configuration and after stop; otherwise of `generation()`.
    const Observable<std::optional<DisplayTopologySnapshot>>& snapshot() const { return snapshot_; }
    const Observable<std::uint64_t>& generation() const { return generation_; }
    bool isRunning() const { return isRunning_; }
    bool isReconfiguring() const { return isReconfiguring_; }
    // The code of the last refused registration for events (-1 when it had none); nil after a start.
    std::optional<std::int32_t> observationError() const { return observationError_; }
    const Observable<std::vector<KnownDisplayIdentity>>& knownIdentities() const { return knownIdentities_; }
    const std::vector<DisplayIdentityBinding>& explicitBindings() const { return explicitBindings_; }

    // Assignable by the owner.
    void setKnownIdentities(std::vector<KnownDisplayIdentity> catalog) {
        knownIdentities_.set(std::move(catalog));
    }
    void setExplicitBindings(std::vector<DisplayIdentityBinding> bindings) {
        explicitBindings_ = std::move(bindings);
    }
    // Called with the whole catalog after a refresh that added identities.
    std::function<void(const std::vector<KnownDisplayIdentity>&)> onCatalogChanged;
    // Before each event is handled and before a binding is published.
    Callback onWillChange;
    // After each event has been handled and after a binding has been published.
    Callback onSnapshotChanged;

    // Observes events (a refusal is recorded, not thrown) and refreshes; nothing when already running.
    void start();
    // Stops observing and clears the live state; calls no callback.
    void stop();
    // Reads the displays, mints identities for new ones and publishes a snapshot.
    void refresh();
    // Binds a connected display to a catalog identity for the current display setup; refused with
    // invalidDisplayReference (nothing changed) unless every condition holds.
    std::optional<WorkspaceValidationError> bindIdentity(const DisplayIdentityID& identityID,
                                                         std::uint32_t runtimeID,
                                                         std::uint64_t expectedGeneration);

private:
    void handle(const DisplayReconfigurationEvent& event, std::uint64_t epoch);
    void call(const Callback& callback) const {
        if (callback) callback();
    }
    bool canBind(const DisplayIdentityID& identityID, std::uint32_t runtimeID,
                 std::uint64_t expectedGeneration, std::vector<DisplayIdentityBinding>& bindings,
                 DisplayTopologySnapshot& candidate);

    DisplayTopologyReadingClient& reader_;
    DisplayReconfigurationObserving& events_;
    UuidGenerating& uuids_;
    Observable<std::optional<DisplayTopologySnapshot>> snapshot_;
    Observable<std::uint64_t> generation_{0};
    bool isRunning_ = false;
    bool isReconfiguring_ = false;
    std::optional<std::int32_t> observationError_;
    Observable<std::vector<KnownDisplayIdentity>> knownIdentities_;
    std::uint64_t observationEpoch_ = 0;
    std::vector<DisplayIdentityBinding> explicitBindings_;
    std::optional<DisplayTopologyReading> lastReading_;
};

}  // namespace quorvane
