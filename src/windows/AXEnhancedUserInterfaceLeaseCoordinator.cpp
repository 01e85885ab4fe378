/*
 * Keeps a per-process count of leases in `states_`, through which geometry work shares one
 * switched-off attribute. `acquire` creates or joins an entry. `Lease::release` passes once to the
 * private `release`, which drops the count and, for the last lease, writes the earlier value back
 * and erases the entry. Reads and writes go through `readValue_` and `setValue_`, called with
 * `lock_` held. Failure logging therefore has its own mutex, taken after `lock_` and never before
 * it.
 */
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"

#include <algorithm>

#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

// Each (process, requested value) write failure is logged once; after this many, none.
constexpr std::size_t kMaximumLoggedFailures = 256;

}  // namespace

std::pair<AXError, std::optional<bool>> readEnhancedUserInterface(AccessibilityClient& client,
                                                                  const AccessibilityElement& element) {
    // `value` points into `read`, so it is copied into the result. A value that is not a boolean
    // comes back absent, with the call's code beside it.
    const AttributeRead read = client.copyAttribute(element, ax::attribute::enhancedUserInterface);
    const bool* value = read.get<bool>();
    return {read.error, value ? std::optional<bool>(*value) : std::nullopt};
}

std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> AXEnhancedUserInterfaceLeaseCoordinator::create(
    AccessibilityClient& client) {
    // The callbacks are filled in afterwards because the writer needs a pointer to the finished
    // coordinator. Both hold `client` by reference, so it must outlive their use.
    auto coordinator = create(nullptr, nullptr);
    // A shared pointer stored in `setValue_` would make the coordinator own itself and never be
    // destroyed.
    std::weak_ptr<AXEnhancedUserInterfaceLeaseCoordinator> weak = coordinator;
    coordinator->readValue_ = [&client](std::int32_t pid) {
        return readEnhancedUserInterface(client, AccessibilityElement::application(pid)).second;
    };
    coordinator->setValue_ = [&client, weak](std::int32_t pid, bool value) {
        const auto self = weak.lock();
        return self && self->writeEnhancedUserInterface(client, pid, value);
    };
    return coordinator;
}

std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> AXEnhancedUserInterfaceLeaseCoordinator::create(
    ReadValue readValue, SetValue setValue) {
    return std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator>(
        new AXEnhancedUserInterfaceLeaseCoordinator(std::move(readValue), std::move(setValue)));
}

std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator::Lease>
AXEnhancedUserInterfaceLeaseCoordinator::acquire(std::int32_t pid) {
    {
        // The accessibility calls are made under the lock, so two operations never both read or restore.
        std::lock_guard guard(lock_);
        // Later leases only count. Reading again would find the false written for the first lease
        // and lose the original true.
        if (const auto found = states_.find(pid); found != states_.end()) {
            ++found->second.leaseCount;
        } else {
            const std::optional<bool> initial = readValue_(pid);
            // Only a value read as true is switched off and marked for restoring; false or
            // unreadable leaves the application untouched, though its leases are still counted.
            if (initial == true) setValue_(pid, false);
            states_[pid] = State{1, initial, initial == true};
        }
    }
    return std::make_shared<Lease>(pid, shared_from_this());
}

std::vector<std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator::Lease>>
AXEnhancedUserInterfaceLeaseCoordinator::acquireLeases(const std::vector<std::int32_t>& pids) {
    std::vector<std::int32_t> distinct = pids;
    // `std::unique` drops only adjacent duplicates, hence the sort: 7, 3, 7 becomes 3, 7 and
    // yields two leases.
    std::ranges::sort(distinct);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::shared_ptr<Lease>> leases;
    leases.reserve(distinct.size());
    for (const std::int32_t pid : distinct) leases.push_back(acquire(pid));
    return leases;
}

void AXEnhancedUserInterfaceLeaseCoordinator::Lease::release() {
    {
        std::lock_guard guard(releaseLock_);
        if (isReleased_) return;
        isReleased_ = true;
    }
    // Called after `releaseLock_` is freed, so a second caller returns at once, possibly before
    // the restore has finished.
    coordinator_->release(processIdentifier_);
}

void AXEnhancedUserInterfaceLeaseCoordinator::release(std::int32_t pid) {
    std::lock_guard guard(lock_);
    const auto found = states_.find(pid);
    if (found == states_.end()) return;
    State& state = found->second;
    if (state.leaseCount > 1) {
        --state.leaseCount;
        return;
    }
    // Reached by the last lease only. The write stands before the log flag in the condition, so
    // restoring is attempted every time while its failure is logged once per coordinator.
    if (state.restoreOnRelease && state.originalValue && !setValue_(pid, *state.originalValue) &&
        !didLogRestoreFailure_) {
        didLogRestoreFailure_ = true;
        logging::windowing().error(
            "Could not restore the enhanced user interface after geometry operation for pid %{public}d", pid);
    }
    // Erased even when restoring failed, so the next `acquire` reads the attribute afresh.
    states_.erase(found);
}

std::optional<AXEnhancedUserInterfaceLeaseCoordinator::State> AXEnhancedUserInterfaceLeaseCoordinator::state(
    std::int32_t pid) const {
    std::lock_guard guard(lock_);
    const auto found = states_.find(pid);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

bool AXEnhancedUserInterfaceLeaseCoordinator::writeEnhancedUserInterface(AccessibilityClient& client,
                                                                         std::int32_t pid, bool requested) {
    const AccessibilityElement application = AccessibilityElement::application(pid);
    const AXError written = client.setAttribute(application, ax::attribute::enhancedUserInterface, requested);
    const auto [readbackError, readback] = readEnhancedUserInterface(client, application);
    // The read-back decides, not the write's own code.
    const bool succeeded = readbackError == AXError::success && readback == requested;
    if (succeeded) return true;
    const SettableCheck settable =
        client.isAttributeSettable(application, ax::attribute::enhancedUserInterface);
    if (shouldLogWriteFailure(pid, requested)) {
        const std::string_view readbackText = !readback ? "unavailable" : *readback ? "true" : "false";
        logging::windowing().error(
            "Enhanced user interface write failed: pid=%{public}d, requested=%{bool,public}d, "
            "write=%{public}s, settable check=%{public}s, settable=%{bool,public}d, "
            "read-back=%{public}s, value=%{public}s",
            pid, requested, statusText(code(written)), statusText(code(settable.error)), settable.settable,
            statusText(code(readbackError)), readbackText);
    }
    return false;
}

// Keys look like "42:true", so the two directions of one process are logged separately. Must not
// take `lock_`: `acquire` and `release` already hold it when their write fails.
bool AXEnhancedUserInterfaceLeaseCoordinator::shouldLogWriteFailure(std::int32_t pid, bool requested) {
    std::lock_guard guard(failureLogLock_);
    std::string key = std::to_string(pid) + (requested ? ":true" : ":false");
    if (loggedFailures_.contains(key) || loggedFailures_.size() >= kMaximumLoggedFailures) return false;
    loggedFailures_.insert(std::move(key));
    return true;
}

}  // namespace quorvane
