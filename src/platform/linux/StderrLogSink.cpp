#include "platform/linux/StderrLogSink.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

void appendHex(std::string& line, std::string_view escape, unsigned value, int digits) {
    constexpr std::string_view hex = "0123456789abcdef";
    line += escape;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) line += hex[(value >> shift) & 0xF];
}

// Control characters as escapes ("\n", "\x1b", "\u0085" for the C1 range in UTF-8), so that no value
// from outside can end the line, start a forged one or steer a terminal. Everything else is kept as it is.
void appendEscaped(std::string& line, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendHex(line, "\\x", c, 2);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            appendHex(line, "\\u", static_cast<unsigned char>(text[++i]), 4);
        } else {
            line += text[i];
        }
    }
}

}  // namespace

StderrLogSink::StderrLogSink(int fd) : fd_(fd) {}

void StderrLogSink::write(const LogEntry& entry) {
    if (readerGone_.load(std::memory_order_relaxed)) return;
    std::string line = "quorvane[" + std::to_string(::getpid()) + "]: ";
    line += logLevelName(entry.level);
    line += ' ';
    line += entry.subsystem;
    line += '/';
    line += entry.category;
    line += ": ";
    appendEscaped(line, entry.message);
    line += '\n';
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) continue;
        // A pipe whose reader has gone never gets one again: no line is written from then on.
        if (written < 0 && errno == EPIPE) readerGone_.store(true, std::memory_order_relaxed);
        if (written <= 0) return;  // nowhere left to report a failing log write
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace quorvane
