/*
 * Sends a line to whichever sink is current at that moment, holding a shared reference so that the
 * sink outlives the write.
 */
#include "platform/Logger.h"

namespace quorvane {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::emit(LogLevel level, std::string_view format, std::span<const LogArgument> arguments) const {
    const std::shared_ptr<LogSinking> sink = currentLogSink();
    // Leaves before rendering, so a dropped line costs no formatting.
    if (!sink) return;
    sink->write(LogEntry{subsystem_, category_, level, renderLogMessage(format, arguments)});
}

}  // namespace quorvane
