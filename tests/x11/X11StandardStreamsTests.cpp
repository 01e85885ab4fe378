// The real executable started with its standard streams as launchers leave them, with no journald to take
// its log: on a pipe whose reader has gone, as after `quorvane 2>&1 | head` once head has ended, where
// every line it writes fails; or closed, as after `quorvane >&- 2>&-`. It runs on, and ends in order on
// SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "platform/linux/ApplicationInstance.h"
#include "platform/linux/BusEventLoop.h"
#include "support/Environment.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

namespace quorvane::x11test {
namespace {

// How the program's standard streams are given to it.
enum class Streams {
    pipeWithoutReader,  // output and error on a pipe nobody reads any more; input on /dev/null
    outputClosed,       // output and error closed; input on /dev/null
    allClosed,          // input, output and error closed
};

// The program, started with its standard streams as `streams` says and SIGPIPE at its default action, as a
// shell starts it; waited for by the test.
class ProgramWithStreams {
public:
    ProgramWithStreams(Streams streams, const std::vector<std::string>& environment) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        ::close(ends[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (streams == Streams::allClosed)
            posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
            if (streams == Streams::pipeWithoutReader)
                posix_spawn_file_actions_adddup2(&actions, ends[1], descriptor);
            else
                posix_spawn_file_actions_addclose(&actions, descriptor);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const std::string program = Quorvane::program();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const auto variables = testing::environmentWith(environment);
        std::vector<char*> envp;
        for (const auto& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data()) != 0) pid_ = 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }
    ~ProgramWithStreams() {
        if (pid_ <= 0 || ended()) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    ProgramWithStreams(const ProgramWithStreams&) = delete;
    ProgramWithStreams& operator=(const ProgramWithStreams&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it has ended (collected once).
    bool ended() {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }
    std::string howItEnded() const {
        if (!ended_) return "still running";
        if (WIFSIGNALED(status_)) return "ended by signal " + std::to_string(WTERMSIG(status_));
        return "exited with status " + std::to_string(WEXITSTATUS(status_));
    }
    bool exitedWithZero() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

private:
    pid_t pid_ = 0;
    int status_ = 0;
    bool ended_ = false;
};

// Whether the program answers on the session bus: its activation service, which comes after it launched
// (and logged so).
bool answersOnTheBus(const testing::PrivateBus& bus) {
    sd_bus* connection = bus.connect();
    if (connection == nullptr) return false;
    const bool owned = !busNameOwner(connection, applicationBusName).empty();
    sd_bus_flush_close_unref(connection);
    return owned;
}

// What standard descriptor `descriptor` of process `pid` is open on; empty when it is closed.
std::string openOn(pid_t pid, int descriptor) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), error);
    return error ? std::string() : target.string();
}

class X11StandardStreamsTest : public ::testing::TestWithParam<Streams> {};

TEST_P(X11StandardStreamsTest, TheProgramRunsOnAndEndsInOrder) {
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << "no X session";
    testing::TemporaryFolder home;
    std::vector<std::string> environment =
        freshUserEnvironment(desktop.environment(), bus.address(), home.path());
    // The toolkit's messages go to standard error too, and there are plenty of them: the program writes
    // there whether or not the system has journald for its own log.
    environment.push_back("QT_FORCE_STDERR_LOGGING=1");
    environment.push_back("QT_LOGGING_RULES=qt.qpa.*=true");
    ProgramWithStreams program(GetParam(), environment);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(desktop.waitUntil([&] { return program.ended() || answersOnTheBus(bus); }, 180s))
        << "the program never launched";
    ASSERT_FALSE(program.ended()) << "it " << program.howItEnded();
    if (GetParam() != Streams::pipeWithoutReader) {
        // A closed standard number is taken by nothing else, neither the lock nor a connection.
        for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            EXPECT_EQ(openOn(program.pid(), descriptor), "/dev/null") << "descriptor " << descriptor;
    }
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_TRUE(desktop.waitUntil([&] { return program.ended(); }, 60s)) << "SIGTERM did not end it";
    EXPECT_TRUE(program.exitedWithZero()) << "it " << program.howItEnded();
    const auto data = home.path() / "data" / "com.ulvek.quorvane";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data, error))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Streams, X11StandardStreamsTest,
                         ::testing::Values(Streams::pipeWithoutReader, Streams::outputClosed,
                                           Streams::allClosed),
                         [](const ::testing::TestParamInfo<Streams>& info) {
                             switch (info.param) {
                                 case Streams::pipeWithoutReader:
                                     return "OnAPipeWithoutReader";
                                 case Streams::outputClosed:
                                     return "OutputAndErrorClosed";
                                 case Streams::allClosed:
                                     return "AllThreeClosed";
                             }
                             return "";
                         });

}  // namespace
}  // namespace quorvane::x11test
