#include "platform/linux/DetachedProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Waits (at most five seconds) for a file a started process writes.
bool appears(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(DetachedProcessTest, FindsProgramsOnTheSearchPathOnly) {
    testing::TemporaryFolder folder;
    const auto tool = folder.path() / "tool";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    std::ofstream(folder.path() / "plain") << "not executable";

    const std::string path = "relative:" + folder.path().string() + ":/usr/bin";
    EXPECT_EQ(findProgram("tool", path), tool);
    EXPECT_EQ(findProgram("plain", path), std::nullopt);
    EXPECT_EQ(findProgram("touch", path), std::filesystem::path("/usr/bin/touch"));
    EXPECT_EQ(findProgram(tool.string(), ""), tool);
    EXPECT_EQ(findProgram("missing-program", path), std::nullopt);
    EXPECT_EQ(findProgram("", path), std::nullopt);
}

TEST(DetachedProcessTest, ArgumentsReachTheProgramVerbatim) {
    testing::TemporaryFolder folder;
    // Were a shell involved, the ';' would end the command and the second part would run.
    const std::string name = "a b; touch injected";
    const ProcessStart started = startDetachedProcess("/usr/bin/touch", {"touch", name}, {}, folder.path());
    ASSERT_TRUE(started.started()) << started.error;
    EXPECT_GT(started.pid, 0);
    EXPECT_NE(started.pid, ::getpid());
    EXPECT_TRUE(appears(folder.path() / name)) << "the working folder is where relative names land";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "injected"));
}

TEST(DetachedProcessTest, StartFailuresReportTheSystemError) {
    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "plain") << "not a program";
    std::filesystem::permissions(folder.path() / "plain", std::filesystem::perms::owner_all);
    struct Case {
        std::filesystem::path program;
        std::optional<std::filesystem::path> workingFolder;
        int error;
    };
    const std::vector<Case> cases{
        {folder.path() / "missing", std::nullopt, ENOENT},
        {folder.path() / "plain", std::nullopt, ENOEXEC},
        {"/usr/bin/true", folder.path() / "no-such-folder", ENOENT},
    };
    for (const auto& c : cases) {
        const ProcessStart started =
            startDetachedProcess(c.program, {c.program.filename().string()}, {}, c.workingFolder);
        EXPECT_EQ(started, (ProcessStart{0, c.error})) << c.program;
    }
}

// The program ignores SIGPIPE (a write that fails with EPIPE is handled where it is made); what it launches
// gets every signal's default action back.
TEST(DetachedProcessTest, ALaunchedProgramGetsTheDefaultSignalActionsBack) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    testing::TemporaryFolder folder;
    const auto status = folder.path() / "status";
    const ProcessStart started = startDetachedProcess(
        "/bin/sh", {"sh", "-c", "grep SigIgn /proc/self/status > status.tmp && mv status.tmp status"},
        {"PATH=/usr/bin:/bin"}, folder.path());
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(started.started()) << started.error;
    ASSERT_TRUE(appears(status));
    std::string label;
    std::string ignored;
    std::ifstream(status) >> label >> ignored;
    EXPECT_EQ(label, "SigIgn:");
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

}  // namespace
}  // namespace quorvane
