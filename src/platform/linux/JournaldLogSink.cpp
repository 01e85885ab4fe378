#include "platform/linux/JournaldLogSink.h"

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/MinimumLevelLogSink.h"
#include "platform/linux/StderrLogSink.h"

namespace quorvane {
namespace {

constexpr const char* journalSocket = "/run/systemd/journal/socket";

int sendToJournal(const struct iovec* fields, int count) {
    // Parenthesised: call the function itself, not the macro that adds this file's source location.
    return (sd_journal_sendv)(fields, count);
}

struct iovec field(const std::string& text) {
    return {const_cast<char*>(text.data()), text.size()};
}

}  // namespace

JournaldLogSink::JournaldLogSink(std::shared_ptr<LogSinking> fallback, JournalSend send)
    : fallback_(std::move(fallback)), send_(send != nullptr ? send : sendToJournal) {}

int JournaldLogSink::priority(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return 7;
        case LogLevel::info:
            return 6;
        case LogLevel::notice:
            return 5;
        case LogLevel::error:
            return 3;
        case LogLevel::fault:
            return 2;
    }
    return 5;
}

void JournaldLogSink::write(const LogEntry& entry) {
    // Fields are passed as length-delimited buffers: no format string, and newlines in a message are kept.
    const std::string message = "MESSAGE=" + entry.message;
    const std::string level = "PRIORITY=" + std::to_string(priority(entry.level));
    const std::string identifier = "SYSLOG_IDENTIFIER=quorvane";
    const std::string subsystem = "QUORVANE_SUBSYSTEM=" + entry.subsystem;
    const std::string category = "QUORVANE_CATEGORY=" + entry.category;
    const std::array<struct iovec, 5> fields{field(message), field(level), field(identifier),
                                             field(subsystem), field(category)};
    if (send_(fields.data(), static_cast<int>(fields.size())) < 0 && fallback_) fallback_->write(entry);
}

std::shared_ptr<LogSinking> makeSystemLogSink(LogLevel minimum) {
    auto stderrSink = std::make_shared<StderrLogSink>();
    if (::access(journalSocket, F_OK) != 0) return std::make_shared<MinimumLevelLogSink>(minimum, stderrSink);
    return std::make_shared<MinimumLevelLogSink>(minimum, std::make_shared<JournaldLogSink>(stderrSink));
}

}  // namespace quorvane
