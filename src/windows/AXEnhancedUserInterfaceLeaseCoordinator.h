#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/AXError.h"
#include "platform/AccessibilityClient.h"

namespace quorvane {

// Switches an application's "AXEnhancedUserInterface" attribute off while geometry operations write its
// windows and puts the earlier value back after the last of them. Leases of one process are counted, so
// the attribute is read and switched off once and restored once. Thread safe; the composition root makes
// one and hands it to every geometry operation.
class AXEnhancedUserInterfaceLeaseCoordinator
    : public std::enable_shared_from_this<AXEnhancedUserInterfaceLeaseCoordinator> {
public:
    // Reads the attribute of a process's application element; absent when it cannot be read.
    using ReadValue = std::function<std::optional<bool>(std::int32_t pid)>;
    // Writes it; true when it verifiably took the value.
    using SetValue = std::function<bool(std::int32_t pid, bool value)>;

    // One taken lease. Dropping it does nothing: only `release` gives it back.
    class Lease {
    public:
        Lease(std::int32_t processIdentifier,
              std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> coordinator)
            : processIdentifier_(processIdentifier), coordinator_(std::move(coordinator)) {}

        std::int32_t processIdentifier() const { return processIdentifier_; }
        // Idempotent.
        void release();

    private:
        std::int32_t processIdentifier_;
        std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> coordinator_;
        std::mutex releaseLock_;
        bool isReleased_ = false;
    };

    struct State {
        int leaseCount = 1;
        std::optional<bool> originalValue;
        bool restoreOnRelease = false;
    };

    // Reads and writes through the accessibility interface.
    static std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> create(AccessibilityClient& client);
    static std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> create(ReadValue readValue,
                                                                           SetValue setValue);

    std::shared_ptr<Lease> acquire(std::int32_t pid);
    // One lease per distinct identifier, taken in ascending order.
    std::vector<std::shared_ptr<Lease>> acquireLeases(const std::vector<std::int32_t>& pids);

    // The live entry of a process, for diagnostics and tests.
    std::optional<State> state(std::int32_t pid) const;

    // Writes the attribute and reads it back; logs a failure once per (process, value).
    bool writeEnhancedUserInterface(AccessibilityClient& client, std::int32_t pid, bool requested);

private:
    friend class Lease;

    AXEnhancedUserInterfaceLeaseCoordinator(ReadValue readValue, SetValue setValue)
        : readValue_(std::move(readValue)), setValue_(std::move(setValue)) {}

    // The coordinator side of Lease::release.
    void release(std::int32_t pid);
    bool shouldLogWriteFailure(std::int32_t pid, bool requested);

    mutable std::mutex lock_;
    std::map<std::int32_t, State> states_;
    bool didLogRestoreFailure_ = false;
    ReadValue readValue_;
    SetValue setValue_;

    std::mutex failureLogLock_;
    std::set<std::string> loggedFailures_;
};

// The attribute of `element`: the call's code and the value when it is a boolean read with success.
std::pair<AXError, std::optional<bool>> readEnhancedUserInterface(AccessibilityClient& client,
                                                                  const AccessibilityElement& element);

}  // namespace quorvane
