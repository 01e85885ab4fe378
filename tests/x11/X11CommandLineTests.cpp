// The real executable's options, answered before it needs a desktop session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X11TestSupport.h"

namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

struct ProgramRun {
    std::vector<std::string> lines;
    int status = -1;
};

// Runs the program with one argument and the shell redirections `redirect`, keeping what reaches the
// test's end of the pipe, and its status.
ProgramRun runProgram(const std::string& argument, const std::string& redirect) {
    // No display: an option must be answered without one, and the program must not start without one.
    auto child = ChildProcess::start(
        {"/bin/sh", "-c", "\"$0\" \"$1\" " + redirect + "; echo \"exit status $?\"", QV_APP_BINARY, argument},
        {"DISPLAY=", "QT_QPA_PLATFORM="});
    ProgramRun run;
    if (!child) return run;
    while (const auto line = child->readLine(180s)) {
        if (line->rfind("exit status ", 0) == 0) {
            run.status = std::stoi(line->substr(12));
            break;
        }
        run.lines.push_back(*line);
    }
    return run;
}

constexpr const char* standardOutput = "2>/dev/null";
constexpr const char* standardError = "2>&1 >/dev/null";

TEST(X11CommandLineTest, HelpAndVersionPrintAndExitZeroAnUnknownOptionPrintsUsageToStderrAndExitsTwo) {
    const ProgramRun help = runProgram("--help", standardOutput);
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines.front(), "Usage: quorvane [--help] [--version]");

    const ProgramRun version = runProgram("--version", standardOutput);
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.lines.size(), 1u);
    EXPECT_EQ(version.lines.front().rfind("Quorvane ", 0), 0u) << version.lines.front();

    const ProgramRun unknown = runProgram("--frobnicate", standardError);
    EXPECT_EQ(unknown.status, 2);
    ASSERT_GE(unknown.lines.size(), 2u);
    EXPECT_EQ(unknown.lines[0], "quorvane: unknown option --frobnicate");
    EXPECT_EQ(unknown.lines[1], "Usage: quorvane [--help] [--version]");
}

// What the terminal would obey or cannot show comes out escaped, on one line: escape sequences, a bell, a
// line break, a C1 control, a lone byte that is not UTF-8, and a backslash; other text is kept.
TEST(X11CommandLineTest, AnUnknownOptionIsEchoedWithItsControlCharactersEscaped) {
    const ProgramRun unknown = runProgram(
        "--\x1b]0;owned\x07\x1b[2J\nforged line\r\xc2\x9b"
        "31m\xff\\x1b caf\xc3\xa9",
        standardError);
    EXPECT_EQ(unknown.status, 2);
    ASSERT_GE(unknown.lines.size(), 2u);
    EXPECT_EQ(unknown.lines[0],
              "quorvane: unknown option --\\x1b]0;owned\\x07\\x1b[2J\\nforged line\\r\\u009b31m\\xff\\\\x1b "
              "caf\xc3\xa9");
    EXPECT_EQ(unknown.lines[1], "Usage: quorvane [--help] [--version]");
}

// An answer that cannot be written is an error, said on standard error.
TEST(X11CommandLineTest, AnAnswerThatCannotBeWrittenFails) {
    for (const std::string option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const ProgramRun full = runProgram(option, "2>&1 >/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.lines, std::vector<std::string>{
                                  "quorvane: cannot write to standard output: No space left on device"});
    }
}

}  // namespace
}  // namespace quorvane::x11test
