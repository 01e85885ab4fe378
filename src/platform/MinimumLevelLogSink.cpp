/*
 * Forwards an entry unchanged when its level reaches the minimum; with a null next sink, every
 * entry is dropped.
 */
#include "platform/MinimumLevelLogSink.h"

namespace quorvane {

MinimumLevelLogSink::MinimumLevelLogSink(LogLevel minimum, std::shared_ptr<LogSinking> next)
    : minimum_(minimum), next_(std::move(next)) {}

void MinimumLevelLogSink::write(const LogEntry& entry) {
    if (entry.level >= minimum_ && next_) next_->write(entry);
}

}  // namespace quorvane
