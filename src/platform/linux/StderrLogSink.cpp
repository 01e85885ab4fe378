#include "platform/linux/StderrLogSink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quorvane {

StderrLogSink::StderrLogSink(int fd) : fd_(fd) {}

void StderrLogSink::write(const LogEntry& entry) {
    std::string line = "quorvane[" + std::to_string(::getpid()) + "]: ";
    line += logLevelName(entry.level);
    line += ' ';
    line += entry.subsystem;
    line += '/';
    line += entry.category;
    line += ": ";
    line += entry.message;
    line += '\n';
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to report a failing log write
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace quorvane
