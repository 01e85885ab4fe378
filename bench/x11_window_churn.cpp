// Short-lived windows against the real executable on the X rig, with automatic routing on: clients come
// and go, up to 20 at a time, each with one window that stays two seconds, its title and class a given
// length. Reported: the program's resident memory before, right after the churn and after a rest, and the
// processor time it spent during the churn and the rest. And terminals as users open them, one process per
// window of one class and title, opened and closed one by one: the records the workspace file holds after
// them, its size, and what one save of it costs. QV_BENCH_PROGRAM runs another build of the program in place
// of this one. The figures go in docs/performance.md.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "BenchSizes.h"
#include "ProcessUsage.h"
#include "WorkspaceStoreOnDisk.h"
#include "XBenchChild.h"
#include "persistence/WorkspacePersistenceStore.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The executable with its output in a file of the run's folder.
class Program {
public:
    explicit Program(const std::filesystem::path& log) : log_(log) {
        std::filesystem::remove(log_);
        const char* program = std::getenv("QV_BENCH_PROGRAM");
        if (program == nullptr || *program == '\0') program = QV_APP_BINARY;
        child_ =
            bench::spawnChild({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", program, log_.string()}, false);
    }
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return child_ ? child_->pid : 0; }
    bool awaitLog(const std::string& text, std::chrono::seconds timeout) const {
        for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(100ms))
            if (fileText(log_).find(text) != std::string::npos) return true;
        return false;
    }
    void stop() {
        if (!child_) return;
        bench::stopChildren({child_->pid});
        child_.reset();
    }

private:
    std::filesystem::path log_;
    std::optional<bench::Child> child_;
};

std::filesystem::path workspaceFile(const std::filesystem::path& folder) {
    return folder / "data" / "com.ulvek.quorvane" / "workspace-v1.json";
}

// A fresh user's folders, with a workspace in which automatic routing is on.
std::optional<std::filesystem::path> freshUserWithRouting() {
    static int run = 0;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorvane-bench-churn-" + std::to_string(::getpid())) / std::to_string(++run);
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    {
        Program first(folder / "first.log");
        if (!first.awaitLog("Window observation started", 60s)) return std::nullopt;
    }
    const auto workspace = workspaceFile(folder);
    auto json = nlohmann::json::parse(fileText(workspace), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    json["automaticRoutingEnabled"] = true;
    std::ofstream(workspace) << json.dump();
    return folder;
}

// A fresh user with automatic routing on and the program observing, given a moment to settle; none once
// the error is reported.
struct Session {
    std::filesystem::path folder;
    std::unique_ptr<Program> program;
};

std::optional<Session> startSession(benchmark::State& state) {
    auto folder = freshUserWithRouting();
    if (!folder) {
        state.SkipWithError("quorvane did not start");
        return std::nullopt;
    }
    auto program = std::make_unique<Program>(*folder / "program.log");
    if (!program->awaitLog("Window observation started", 60s)) {
        state.SkipWithError("quorvane did not start observing");
        return std::nullopt;
    }
    std::this_thread::sleep_for(3s);
    return Session{*folder, std::move(program)};
}

struct Client {
    bench::Child child;
    Clock::time_point closesAt;
};

void closeClient(const Client& client) {
    static_cast<void>(::write(client.child.input, "exit\n", 5));
    ::close(client.child.input);
    ::close(client.child.output);
    ::waitpid(client.child.pid, nullptr, 0);
}

// Opens `windows` windows, each in a client of its own with a class of its own.
bool churn(int windows, std::size_t textBytes) {
    std::deque<Client> open;
    int opened = 0;
    while (opened < windows || !open.empty()) {
        while (!open.empty() && Clock::now() >= open.front().closesAt) {
            closeClient(open.front());
            open.pop_front();
        }
        while (opened < windows && open.size() < 20) {
            const std::string number = std::to_string(opened++);
            auto child = bench::spawnChild(
                {QV_X_TEST_CLIENT, "--class", "Churn" + std::string(textBytes, 'C') + number});
            if (!child) return false;
            const std::string line = "open\t" + std::string(textBytes, 't') + " " + number + "\n";
            if (::write(child->input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return false;
            const auto answer = bench::readLine(child->output, 10s);
            open.push_back({*child, Clock::now() + 2s});
            if (!answer || !answer->starts_with("ok")) return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void BM_WindowChurn(benchmark::State& state) {
    const auto windows = static_cast<int>(state.range(0));
    const auto textBytes = static_cast<std::size_t>(state.range(1));
    const auto rest = std::chrono::seconds(state.range(2));
    for (auto _ : state) {
        auto session = startSession(state);
        if (!session) return;
        const auto& folder = session->folder;
        Program& program = *session->program;
        const auto before = bench::processUsage(program.pid());
        const auto start = Clock::now();
        if (!churn(windows, textBytes)) return state.SkipWithError("a test client failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const auto churned = bench::processUsage(program.pid());
        std::this_thread::sleep_for(rest);
        const auto rested = bench::processUsage(program.pid());
        if (!before || !churned || !rested) return state.SkipWithError("quorvane ended");
        state.counters["rss_before_MiB"] = before->residentKiB / 1024;
        state.counters["rss_churned_MiB"] = churned->residentKiB / 1024;
        state.counters["rss_rested_MiB"] = rested->residentKiB / 1024;
        state.counters["cpu_churn_s"] = (churned->cpuMs - before->cpuMs) / 1000;
        state.counters["cpu_rest_s"] = (rested->cpuMs - churned->cpuMs) / 1000;
        program.stop();
        std::filesystem::remove_all(folder);
    }
}

// Opens `terminals` terminals one after another, each closed once the program has saved its window (or a
// second went by): of one class, or each of a class of its own.
bool openAndCloseOneByOne(int terminals, bool oneClass, const std::filesystem::path& workspace) {
    for (int opened = 0; opened < terminals; ++opened) {
        const auto savedBefore = std::filesystem::last_write_time(workspace);
        const std::string className = oneClass ? "XTerm" : "XTerm" + std::to_string(opened);
        auto child = bench::spawnChild({QV_X_TEST_CLIENT, "--class", className});
        if (!child) return false;
        const std::string line = "open\tme@host: ~\n";
        if (::write(child->input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        const auto answer = bench::readLine(child->output, 10s);
        if (!answer || !answer->starts_with("ok")) return false;
        for (const auto end = Clock::now() + 1s;
             Clock::now() < end && std::filesystem::last_write_time(workspace) == savedBefore;)
            std::this_thread::sleep_for(10ms);
        closeClient({*child, Clock::now()});
    }
    return true;
}

void BM_TerminalsClosedOneByOne(benchmark::State& state) {
    const auto terminals = static_cast<int>(state.range(0));
    const bool oneClass = state.range(1) != 0;
    for (auto _ : state) {
        auto session = startSession(state);
        if (!session) return;
        const auto& folder = session->folder;
        Program& program = *session->program;
        const auto before = bench::processUsage(program.pid());
        const auto start = Clock::now();
        if (!openAndCloseOneByOne(terminals, oneClass, workspaceFile(folder)))
            return state.SkipWithError("a test client failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(3s);
        const auto after = bench::processUsage(program.pid());
        program.stop();
        const std::string text = fileText(workspaceFile(folder));
        const auto workspace = WorkspacePersistenceStore::decodeCurrent(text);
        if (!before || !after || !workspace)
            return state.SkipWithError("quorvane ended or left no workspace");

        bench::WorkspaceStoreOnDisk disk;
        constexpr int saves = 20;
        const auto saving = Clock::now();
        for (int save = 0; save < saves; ++save)
            if (bench::runTask(disk.executor, disk.store->save(*workspace)))
                return state.SkipWithError("save failed");
        state.counters["records"] = static_cast<double>(workspace->windows.size());
        state.counters["file_KiB"] = static_cast<double>(text.size()) / 1024;
        state.counters["save_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - saving).count() / saves;
        state.counters["rss_growth_MiB"] = (after->residentKiB - before->residentKiB) / 1024;
        std::filesystem::remove_all(folder);
    }
}
// terminals, one class (1) or a class each (0)
BENCHMARK(BM_TerminalsClosedOneByOne)
    ->Args({bench::largeSizesWanted() ? 1000 : 10, 1})
    ->Args({bench::largeSizesWanted() ? 1000 : 10, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void churnSizes(benchmark::internal::Benchmark* benchmark) {
    // windows, bytes of each title and class, seconds of rest
    benchmark->Args({40, 16, 5})->Args({40, 60 * 1024, 5});
    if (bench::largeSizesWanted()) benchmark->Args({1620, 16, 60})->Args({1620, 60 * 1024, 60});
}
BENCHMARK(BM_WindowChurn)->Apply(churnSizes)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that died answers a write with an error, not the signal
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
