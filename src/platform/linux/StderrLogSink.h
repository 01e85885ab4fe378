#pragma once

#include <atomic>

#include "platform/LogSinking.h"

namespace quorvane {

// Writes each line to a file descriptor (standard error unless told otherwise) as
// "quorvane[<pid>]: <level> <subsystem>/<category>: <message>", in one write so concurrent lines do not
// interleave, with the message's control characters escaped so that each entry stays one line. Used when
// journald is absent. Once a write finds that the descriptor's reader has gone (EPIPE, with SIGPIPE
// ignored), no more lines are written.
class StderrLogSink final : public LogSinking {
public:
    explicit StderrLogSink(int fd = 2);
    void write(const LogEntry& entry) override;

private:
    int fd_;
    std::atomic<bool> readerGone_{false};
};

}  // namespace quorvane
