#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Severity of a log line, lowest first.
enum class LogLevel : std::uint8_t { debug, info, notice, error, fault };

// The lowest level the application's log keeps unless told otherwise: what a switch, a discovery or a save
// did, starts and stops, and errors. Per-window steps and verification detail are logged below it.
inline constexpr LogLevel defaultLogLevel = LogLevel::notice;

// "debug", "info", "notice", "error", "fault".
std::string_view logLevelName(LogLevel level);
// The level of one of those names; none for any other text.
std::optional<LogLevel> logLevelNamed(std::string_view name);

// One rendered log line. Private arguments are already replaced by "<private>".
struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string message;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Where log lines go. Called from any thread, possibly concurrently.
class LogSinking {
public:
    virtual ~LogSinking() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// The process-wide sink. Until one is installed, lines are dropped. Installing returns the previous sink.
std::shared_ptr<LogSinking> installLogSink(std::shared_ptr<LogSinking> sink);
std::shared_ptr<LogSinking> currentLogSink();
// From now on no line reaches any sink (the process is ending at once and says why itself); returns the sink
// that was installed, for that last line. Any thread; for good.
std::shared_ptr<LogSinking> silenceLog();

// Installs a sink for its lifetime and puts the previous one back afterwards (tests capture with it).
class ScopedLogSink {
public:
    explicit ScopedLogSink(std::shared_ptr<LogSinking> sink) : previous_(installLogSink(std::move(sink))) {}
    ~ScopedLogSink() { installLogSink(std::move(previous_)); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    std::shared_ptr<LogSinking> previous_;
};

}  // namespace quorvane
