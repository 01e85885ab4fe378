#pragma once

#include <memory>

#include "platform/LogSinking.h"

namespace quorvane {

// Passes on to `next` the lines at `minimum` or above and drops the others. Called from any thread.
class MinimumLevelLogSink final : public LogSinking {
public:
    MinimumLevelLogSink(LogLevel minimum, std::shared_ptr<LogSinking> next);
    void write(const LogEntry& entry) override;

private:
    LogLevel minimum_;
    std::shared_ptr<LogSinking> next_;
};

}  // namespace quorvane
