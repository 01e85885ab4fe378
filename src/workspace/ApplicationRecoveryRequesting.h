#pragma once

#include <set>
#include <string>

#include "async/Task.h"

namespace quorvane {

// Application recovery as the workspace controller reaches it. Main thread.
class ApplicationRecoveryRequesting {
public:
    virtual ~ApplicationRecoveryRequesting() = default;

    // Recovers the windows of those applications now, or queues them while the runtime is not ready.
    virtual Task<void> requestRecovery(std::set<std::string> bundleIdentifiers) = 0;
};

}  // namespace quorvane
