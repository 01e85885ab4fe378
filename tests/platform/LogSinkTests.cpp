#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/MinimumLevelLogSink.h"
#include "platform/linux/JournaldLogSink.h"
#include "platform/linux/StderrLogSink.h"
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {
namespace {

const LogEntry entry{"com.ulvek.quorvane", "persistence", LogLevel::error, "Write failed:\nsecond line"};

// What the fake journal received, field by field.
std::vector<std::map<std::string, std::string>> journalCalls;
int journalResult = 0;

int fakeJournal(const struct iovec* fields, int count) {
    auto& call = journalCalls.emplace_back();
    for (int i = 0; i < count; ++i) {
        const std::string field(static_cast<const char*>(fields[i].iov_base), fields[i].iov_len);
        const auto equals = field.find('=');
        call[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return journalResult;
}

class JournaldLogSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        journalCalls.clear();
        journalResult = 0;
    }
    std::shared_ptr<CaptureLogSink> fallback = std::make_shared<CaptureLogSink>();
    JournaldLogSink sink{fallback, fakeJournal};
};

TEST_F(JournaldLogSinkTest, SendsStructuredFields) {
    sink.write(entry);
    ASSERT_EQ(journalCalls.size(), 1u);
    EXPECT_EQ(journalCalls[0], (std::map<std::string, std::string>{
                                   {"MESSAGE", "Write failed:\nsecond line"},
                                   {"PRIORITY", "3"},
                                   {"SYSLOG_IDENTIFIER", "quorvane"},
                                   {"QUORVANE_SUBSYSTEM", "com.ulvek.quorvane"},
                                   {"QUORVANE_CATEGORY", "persistence"},
                               }));
    EXPECT_TRUE(fallback->entries().empty());
}

TEST_F(JournaldLogSinkTest, RefusedLineGoesToTheFallback) {
    journalResult = -ENOENT;
    sink.write(entry);
    EXPECT_EQ(fallback->entries(), std::vector<LogEntry>{entry});
}

TEST(JournaldLogSink, PrioritiesFollowSyslog) {
    const std::pair<LogLevel, int> cases[] = {
        {LogLevel::debug, 7}, {LogLevel::info, 6},  {LogLevel::notice, 5},
        {LogLevel::error, 3}, {LogLevel::fault, 2},
    };
    for (const auto& [level, priority] : cases) EXPECT_EQ(JournaldLogSink::priority(level), priority);
}

// The application's sink keeps the lines at its least level and above; the level is named as the sinks
// print it, and another name is none.
TEST(MinimumLevelLogSink, PassesOnTheLinesAtItsLevelOrAbove) {
    const LogLevel levels[] = {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error,
                               LogLevel::fault};
    for (const LogLevel minimum : levels) {
        SCOPED_TRACE(logLevelName(minimum));
        auto capture = std::make_shared<CaptureLogSink>();
        MinimumLevelLogSink sink(minimum, capture);
        std::vector<LogLevel> expected;
        for (const LogLevel level : levels) {
            sink.write(LogEntry{"com.ulvek.quorvane", "windowing", level, "line"});
            if (level >= minimum) expected.push_back(level);
        }
        std::vector<LogLevel> passed;
        for (const LogEntry& line : capture->entries()) passed.push_back(line.level);
        EXPECT_EQ(passed, expected);
        EXPECT_EQ(logLevelNamed(logLevelName(minimum)), minimum);
    }
    EXPECT_EQ(defaultLogLevel, LogLevel::notice);
    for (const char* other : {"", "Debug", "warning", "notice "})
        EXPECT_EQ(logLevelNamed(other), std::nullopt);
}

TEST(StderrLogSink, WritesOneLinePerEntry) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    StderrLogSink sink(fds[1]);
    sink.write(LogEntry{"com.ulvek.quorvane", "lifecycle", LogLevel::notice, "Quorvane launched"});
    ::close(fds[1]);
    char buffer[256];
    const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)),
              "quorvane[" + std::to_string(::getpid()) +
                  "]: notice com.ulvek.quorvane/lifecycle: Quorvane launched\n");
}

// What the sink wrote for one message, without the line's prefix.
std::string stderrLine(const std::string& message) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    StderrLogSink(fds[1]).write(LogEntry{"com.ulvek.quorvane", "windowing", LogLevel::notice, message});
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(fds[0]);
    const std::string prefix =
        "quorvane[" + std::to_string(::getpid()) + "]: notice com.ulvek.quorvane/windowing: ";
    return text.starts_with(prefix) ? text.substr(prefix.size()) : "<unexpected prefix> " + text;
}

// A value from outside (another application's name or title) can never start a line of its own or steer the
// terminal: control characters are written as escapes, everything else as it is.
TEST(StderrLogSink, EscapesControlCharactersSoEveryEntryStaysOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"Observed app\nquorvane[1]: fault com.ulvek.quorvane/lifecycle: forged",
         "Observed app\\nquorvane[1]: fault com.ulvek.quorvane/lifecycle: forged\n"},
        {"a\rb\tc", "a\\rb\\tc\n"},
        {std::string("nul\0end", 7), "nul\\x00end\n"},
        {"\x1b[2Jclear \x7f", "\\x1b[2Jclear \\x7f\n"},
        {"next\xC2\x85line", "next\\u0085line\n"},
        {"Fenêtre – “ok” · ✓ C:\\path", "Fenêtre – “ok” · ✓ C:\\path\n"},
        {"broken \xC2 utf-8 \xFF", "broken \xC2 utf-8 \xFF\n"},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(stderrLine(message), expected) << message;
}

}  // namespace
}  // namespace quorvane
