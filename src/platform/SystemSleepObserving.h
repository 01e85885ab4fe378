#pragma once

#include <functional>

#include "platform/EventSubscription.h"

namespace quorvane {

enum class SystemSleepEvent { willSleep, didWake };

class SystemSleepObserving {
public:
    using Handler = std::function<void(SystemSleepEvent)>;

    virtual ~SystemSleepObserving() = default;

    // Delivers sleep and wake notices to `handler` on the main executor until the subscription ends.
    // Where the system gives no such notices, none come.
    virtual EventSubscription observeSleep(Handler handler) = 0;
};

}  // namespace quorvane
