#pragma once

#include <sys/uio.h>

#include <memory>

#include "platform/LogSinking.h"

namespace quorvane {

// Sends each line to journald with structured fields:
//   MESSAGE             the rendered message
//   PRIORITY            debug 7, info 6, notice 5, error 3, fault 2
//   SYSLOG_IDENTIFIER   "quorvane"
//   QUORVANE_SUBSYSTEM  the logger's subsystem
//   QUORVANE_CATEGORY   the logger's category
// A line that journald refuses goes to the fallback sink instead.
class JournaldLogSink final : public LogSinking {
public:
    // Same contract as sd_journal_sendv: 0 on success, a negative errno value on failure.
    using JournalSend = int (*)(const struct iovec* fields, int count);

    explicit JournaldLogSink(std::shared_ptr<LogSinking> fallback, JournalSend send = nullptr);
    void write(const LogEntry& entry) override;

    static int priority(LogLevel level);

private:
    std::shared_ptr<LogSinking> fallback_;
    JournalSend send_;
};

// The sink the application installs at start: the lines at `minimum` or above to journald when its socket
// (/run/systemd/journal/socket) exists, to standard error otherwise; journald lines that fail also go to
// standard error.
std::shared_ptr<LogSinking> makeSystemLogSink(LogLevel minimum = defaultLogLevel);

}  // namespace quorvane
