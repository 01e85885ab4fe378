#pragma once

#include <mutex>
#include <vector>

#include "platform/LogSinking.h"

namespace quorvane {

// Keeps every line in memory, in order, for tests. Thread safe.
class CaptureLogSink final : public LogSinking {
public:
    void write(const LogEntry& entry) override;

    std::vector<LogEntry> entries() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace quorvane
