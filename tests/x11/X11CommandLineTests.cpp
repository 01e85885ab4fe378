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

// Runs the program with one argument, keeping only the stream `keep` ("out" or "err"), and its status.
ProgramRun runProgram(const std::string& argument, const std::string& keep) {
    const std::string redirect = keep == "out" ? "2>/dev/null" : "2>&1 >/dev/null";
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

TEST(X11CommandLineTest, HelpAndVersionPrintAndExitZeroAnUnknownOptionPrintsUsageToStderrAndExitsTwo) {
    const ProgramRun help = runProgram("--help", "out");
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines.front(), "Usage: quorvane [--help] [--version]");

    const ProgramRun version = runProgram("--version", "out");
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.lines.size(), 1u);
    EXPECT_EQ(version.lines.front().rfind("Quorvane ", 0), 0u) << version.lines.front();

    const ProgramRun unknown = runProgram("--frobnicate", "err");
    EXPECT_EQ(unknown.status, 2);
    ASSERT_GE(unknown.lines.size(), 2u);
    EXPECT_EQ(unknown.lines[0], "quorvane: unknown option --frobnicate");
    EXPECT_EQ(unknown.lines[1], "Usage: quorvane [--help] [--version]");
}

}  // namespace
}  // namespace quorvane::x11test
