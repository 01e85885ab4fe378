#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/ThreadSleeping.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "platform/UuidGenerating.h"
#include "windows/WindowVisibilityResult.h"

namespace quorvane {

// The answer of one accessibility operation of a minimise or restore.
struct WindowVisibilityAccessibilityResult {
    std::optional<bool> value;
    int axErrorCode = 0;
    std::string message;

    // A failed platform call: no value, the code and its text.
    static WindowVisibilityAccessibilityResult failure(AXError error);

    friend bool operator==(const WindowVisibilityAccessibilityResult&,
                           const WindowVisibilityAccessibilityResult&) = default;
};

// The four accessibility operations of minimising and restoring one window. Blocking; any thread.
class WindowVisibilityAccessibilityClient {
public:
    virtual ~WindowVisibilityAccessibilityClient() = default;

    virtual WindowVisibilityAccessibilityResult validateRetainedWindow(const WindowDescriptor& window) = 0;
    virtual WindowVisibilityAccessibilityResult readMinimized(const WindowDescriptor& window) = 0;
    virtual WindowVisibilityAccessibilityResult isMinimizedSettable(const WindowDescriptor& window) = 0;
    virtual WindowVisibilityAccessibilityResult setMinimized(const WindowDescriptor& window,
                                                             bool minimized) = 0;
};

// The operations on the window's retained element through the accessibility interface.
class SystemWindowVisibilityAccessibilityClient final : public WindowVisibilityAccessibilityClient {
public:
    explicit SystemWindowVisibilityAccessibilityClient(AccessibilityClient& accessibility)
        : accessibility_(accessibility) {}

    WindowVisibilityAccessibilityResult validateRetainedWindow(const WindowDescriptor& window) override;
    WindowVisibilityAccessibilityResult readMinimized(const WindowDescriptor& window) override;
    WindowVisibilityAccessibilityResult isMinimizedSettable(const WindowDescriptor& window) override;
    WindowVisibilityAccessibilityResult setMinimized(const WindowDescriptor& window, bool minimized) override;

private:
    AccessibilityClient& accessibility_;
};

// The cancellation lease of the window task valid, and the minimisation and request admission leases each
// absent or valid.
bool isMinimizeAdmitted(const GeometryWriteLease& cancellation, const GeometryWriteLease* minimization,
                        const GeometryWriteLease* requestAdmission);

// Minimises or restores one window. Blocking; never on the main thread.
class WindowVisibilityServicing {
public:
    virtual ~WindowVisibilityServicing() = default;

    virtual WindowVisibilityResult minimize(const WindowDescriptor& window,
                                            const GeometryWriteLease& cancellation,
                                            const GeometryWriteLease* minimization,
                                            const GeometryWriteLease* requestAdmission) = 0;
    virtual WindowVisibilityResult restore(const WindowDescriptor& window) = 0;
};

// Writes "AXMinimized" and proves the outcome by reading it again at a fixed interval until the window
// shows the requested state or the verification time is over. That time is a deadline on the continuous
// clock counted from the write: reads of a slow window system take their time out of it, the date does not
// move it, and no read starts later than one interval after it. Keeps no state between calls.
class WindowVisibilityService final : public WindowVisibilityServicing {
public:
    struct Environment {
        const ClockReading* clock = nullptr;
        ThreadSleeping* sleeper = nullptr;
        UuidGenerating* uuids = nullptr;
    };

    WindowVisibilityService(WindowVisibilityAccessibilityClient& client, double settleDelaySeconds,
                            double verificationTimeoutSeconds, Environment environment)
        : client_(client),
          settleDelaySeconds_(settleDelaySeconds),
          verificationTimeoutSeconds_(verificationTimeoutSeconds),
          environment_(environment) {}

    WindowVisibilityResult minimize(const WindowDescriptor& window, const GeometryWriteLease& cancellation,
                                    const GeometryWriteLease* minimization,
                                    const GeometryWriteLease* requestAdmission) override;
    WindowVisibilityResult restore(const WindowDescriptor& window) override;

private:
    template <class Operation>
    WindowVisibilityAccessibilityResult recordStep(std::string_view name, Operation operation,
                                                   std::vector<WindowVisibilityStep>& steps);
    // The procedure; `admitted` is consulted at the two admission points of a minimise.
    WindowVisibilityResult perform(const WindowDescriptor& window, bool target,
                                   const std::function<bool()>* admitted);

    WindowVisibilityAccessibilityClient& client_;
    double settleDelaySeconds_;
    double verificationTimeoutSeconds_;
    Environment environment_;
};

}  // namespace quorvane
