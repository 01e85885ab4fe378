/*
 * Keeps one sink for the whole process, plus a flag that shuts it off, and converts log levels to
 * and from their names. Both globals are atomic, so installing, fetching and silencing need no
 * lock.
 */
#include "platform/LogSinking.h"

#include <atomic>

namespace quorvane {
namespace {
constinit std::atomic<std::shared_ptr<LogSinking>> processSink;
constinit std::atomic<bool> silenced{false};
}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "notice";
}

std::optional<LogLevel> logLevelNamed(std::string_view name) {
    for (const LogLevel level :
         {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault})
        if (logLevelName(level) == name) return level;
    return std::nullopt;
}

std::shared_ptr<LogSinking> installLogSink(std::shared_ptr<LogSinking> sink) {
    return processSink.exchange(std::move(sink));
}

std::shared_ptr<LogSinking> currentLogSink() {
    if (silenced.load()) return nullptr;
    return processSink.load();
}

std::shared_ptr<LogSinking> silenceLog() {
    // Silencing is a separate flag that nothing resets, so a later installLogSink, such as the one
    // in ScopedLogSink's destructor, cannot turn logging back on.
    silenced = true;
    return processSink.load();
}

}  // namespace quorvane
