// Every X test runs in a world of its own. As it starts, this process's home, runtime, cache, configuration,
// data and state folders move into a fresh folder, and its session bus to an address where none listens (a
// test that wants one starts a PrivateBus), so that whatever the test starts inherits them and nothing
// lands in the real user's folders or on the real session bus. This process is the subreaper of whatever
// its tests start: a process whose parent ends (one started detached, or by a bus) stays below it. As the
// test ends, a process still running below this one five seconds later is ended, and the test fails
// naming it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "X11TestSupport.h"
#include "support/Environment.h"
#include "support/ProcessTree.h"

namespace quorvane::x11test {
namespace {

// Reaps this process's ended children and returns the processes still running below it.
std::vector<testing::ProcessEntry> runningBelowThisProcess() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return testing::runningDescendantsOf(::getpid());
}

// Waits up to `limit` (stretched by the machine's load) for every process below this one to end.
std::vector<testing::ProcessEntry> awaitNoneBelow(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + patience(limit);
    for (;;) {
        auto running = runningBelowThisProcess();
        if (running.empty() || std::chrono::steady_clock::now() >= deadline) return running;
        std::this_thread::sleep_for(20ms);
    }
}

class TestWorld final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-world-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        // No test thread runs between two tests: the fixture's are made after this and gone before the end.
        for (const std::string& variable : testing::privateUserFolders(folder_)) set(variable);
        set("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder_ / "run" / "bus").string());
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        const auto left = awaitNoneBelow(5s);
        if (!left.empty()) {
            std::string names;
            for (const testing::ProcessEntry& process : left) {
                names += "\n  " + std::to_string(process.pid) + " " + testing::commandLine(process.pid);
                ::kill(process.pid, SIGTERM);
            }
            if (!awaitNoneBelow(2s).empty())
                for (const testing::ProcessEntry& process : runningBelowThisProcess())
                    ::kill(process.pid, SIGKILL);
            awaitNoneBelow(5s);
            ADD_FAILURE() << "the test left processes running (ended now):" << names;
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }

    static void set(const std::string& variable) {
        const auto equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }

    std::filesystem::path folder_;
};

[[maybe_unused]] const bool installed = [] {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWorld);
    return true;
}();

}  // namespace
}  // namespace quorvane::x11test
