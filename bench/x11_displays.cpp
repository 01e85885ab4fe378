// Reading the displays of a private X session with 2 and 16 dummy outputs (scripts/x-session, Xorg with
// the dummy driver, needs root): the topology from the cached lists, one whole RandR pass with EDIDs
// and struts, and beside them `xrandr --listmonitors` and `xrandr --prop` run as processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "display/DisplayPlatformAdapters.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/SystemDisplays.h"
#include "platform/x11/X11DisplayReader.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Runs a program without a shell, its output to /dev/null unless `output` is given; its pid.
pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   int input = -1, int output = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 lose the close-on-exec flag, so the child keeps only these ends
    // of the caller's pipes, as its standard streams.
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The arrays only borrow the strings' characters, so `arguments` and `environment` must stay
    // unchanged until posix_spawn returns. Both arrays need the closing null.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // No search through PATH happens here, so argv[0] has to be a path to the program. The error
    // is the return value, not errno.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// One authority file for every session of this program, so that any connection finds its cookie.
const std::string& authorityFile() {
    // The first call also sets XAUTHORITY for this process. `start` makes that call while building
    // the script's arguments, ahead of its own connection to the server.
    static const std::string path = [] {
        const std::string file =
            std::string("/tmp/quorvane-bench-displays-").append(std::to_string(::getpid())).append(".auth");
        ::setenv("XAUTHORITY", file.c_str(), 1);
        return file;
    }();
    return path;
}

// One private session with `outputs` dummy outputs side by side, kept until the program ends.
class Rig {
public:
    static Rig* get(int outputs) {
        static std::map<int, std::unique_ptr<Rig>> rigs;
        // The benchmarks with the same count share one session. A failed start leaves a null
        // entry, so the next call with that count tries again.
        auto& rig = rigs[outputs];
        if (!rig) rig = start(outputs);
        return rig.get();
    }

    ~Rig() {
        // The connection goes while the server still runs, then the jobs it left in the executor
        // are run. The wait for the script has no timeout, so its input is closed before it.
        displays_.reset();
        main_.runUntilIdle();
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
        ::close(output_);
        ::unlink(authorityFile().c_str());
    }

    const std::vector<std::string>& environment() const { return environment_; }
    const std::string& display() const { return display_; }
    SystemDisplays& displays() { return *displays_; }

private:
    // Null when any step fails.
    static std::unique_ptr<Rig> start(int outputs) {
        std::string sizes;
        // Two outputs give "512x384,512x384".
        for (int i = 0; i < outputs; ++i) sizes.append(i == 0 ? "" : ",").append("512x384");
        int input[2];
        int output[2];
        // Without close-on-exec a session started later would inherit this one's write end, and
        // closing `input_` would no longer give the script an end of file.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return nullptr;
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        const pid_t pid =
            spawnProgram({QV_X_SESSION, "--no-wm", "--auth", authorityFile(), "--outputs", sizes},
                         environment, input[0], output[1]);
        ::close(input[0]);
        ::close(output[1]);
        if (pid < 0) return nullptr;
        // From here the rig owns the process and both descriptors, so each early return below ends
        // the session through the destructor.
        std::unique_ptr<Rig> rig(new Rig(pid, input[1], output[0]));
        std::string line;
        char c = 0;
        // Read byte by byte up to the newline. The 30 seconds apply to each byte, not to the whole
        // line, and a timeout or a closed pipe ends the line early.
        pollfd descriptor{output[0], POLLIN, 0};
        while (::poll(&descriptor, 1, 30'000) > 0 && ::read(output[0], &c, 1) == 1 && c != '\n') line += c;
        if (!line.starts_with("ready ")) return nullptr;
        // "ready :5 more" gives ":5"; with no space after the display the whole rest is taken.
        const std::string rest = line.substr(6);
        rig->display_ = rest.substr(0, rest.find(' '));
        rig->environment_ = {"DISPLAY=" + rig->display_, "XAUTHORITY=" + authorityFile(),
                             "PATH=/usr/bin:/bin"};
        auto displays = SystemDisplays::connect(rig->main_, rig->uuids_, rig->display_);
        if (!displays) return nullptr;
        rig->displays_ = std::move(displays).value();
        return rig;
    }

    Rig(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    pid_t pid_;
    int input_;
    int output_;
    std::string display_;
    std::vector<std::string> environment_;
    // Declared before `displays_`, which is connected with both of these, so they are destroyed
    // after it.
    ManualExecutor main_;
    SystemUuidGenerator uuids_;
    std::unique_ptr<SystemDisplays> displays_;
};

void BM_ReadTopologyCached(benchmark::State& state) {
    Rig* rig = Rig::get(static_cast<int>(state.range(0)));
    if (rig == nullptr) return state.SkipWithError("no X session with dummy outputs (needs root)");
    SystemDisplayTopologyReader reader(rig->displays(), rig->displays());
    for (auto _ : state) benchmark::DoNotOptimize(reader.readTopology());
    // One more read outside the timed loop shows how many displays the figures stand for.
    state.counters["displays"] = static_cast<double>(reader.readTopology().displays.size());
}
BENCHMARK(BM_ReadTopologyCached)->Arg(2)->Arg(16);

void BM_ReadTopologyUncached(benchmark::State& state) {
    Rig* rig = Rig::get(static_cast<int>(state.range(0)));
    if (rig == nullptr) return state.SkipWithError("no X session with dummy outputs (needs root)");
    auto connection = X11Connection::open(rig->display(), 2000ms, false);
    if (!connection) return state.SkipWithError("cannot connect");
    X11DisplayReader reader(**connection);
    SystemUuidGenerator uuids;
    for (auto _ : state) {
        // Each pass gets its own two seconds; one deadline for the whole loop would expire during
        // a long run.
        const auto facts = reader.read(std::chrono::steady_clock::now() + 2s, false);
        if (!facts) return state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(assembleDisplayLayout(*facts, uuids));
    }
    // The connection's total divided by the iterations: 500 round trips in 100 passes show as 5.
    state.counters["roundTrips/read"] = benchmark::Counter(static_cast<double>((*connection)->roundTrips()),
                                                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadTopologyUncached)->Arg(2)->Arg(16)->Unit(benchmark::kMicrosecond);

void runXrandr(benchmark::State& state, const std::vector<std::string>& arguments) {
    Rig* rig = Rig::get(static_cast<int>(state.range(0)));
    if (rig == nullptr) return state.SkipWithError("no X session with dummy outputs (needs root)");
    // A full path, since spawnProgram does not search PATH.
    std::vector<std::string> command{"/usr/bin/xrandr"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    for (auto _ : state) {
        const pid_t pid = spawnProgram(command, rig->environment());
        int status = 0;
        // The pid is checked first because waitpid(-1) would wait for any child, the session's
        // script included. A nonzero status covers both a failing exit and death by a signal.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || status != 0)
            return state.SkipWithError("xrandr failed");
    }
}

void BM_XrandrListMonitors(benchmark::State& state) {
    runXrandr(state, {"--listmonitors"});
}
BENCHMARK(BM_XrandrListMonitors)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_XrandrProp(benchmark::State& state) {
    runXrandr(state, {"--prop"});
}
BENCHMARK(BM_XrandrProp)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
