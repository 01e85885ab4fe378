// Start-up of the real executable on the X rig: from the launch until it logs "Quorvane runtime
// started", beside a bare Qt application from its launch until its first loop turn (what Qt's own start
// costs), after which it quits.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "XBenchChild.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Runs `arguments` and waits for `line` on its standard output and error (none: until it exits); the
// time it took, or none.
std::optional<double> secondsUntil(const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& line) {
    std::vector<std::string> shell{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    const auto start = std::chrono::steady_clock::now();
    const auto child = bench::spawnChild(shell);
    if (!child) return std::nullopt;
    ::close(child->input);
    bool found = false;
    while (!found) {
        const auto next = bench::readLine(child->output, 20s);
        if (!next) break;
        found = line && next->find(*line) != std::string::npos;
    }
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (line) ::kill(child->pid, SIGTERM);
    char buffer[4096];
    while (::read(child->output, buffer, sizeof buffer) > 0) {
    }
    ::close(child->output);
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    if (!line) {
        // Until the process ended, with status 0.
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        found = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!found) return std::nullopt;
    return elapsed;
}

// A fresh set of folders per run, so that every launch starts without a workspace file.
void freshFolders() {
    static int run = 0;
    const auto root =
        std::filesystem::temp_directory_path() / ("quorvane-bench-launch-" + std::to_string(::getpid()));
    const auto folder = root / std::to_string(++run);
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
}

void BM_LaunchToRuntimeStarted(benchmark::State& state) {
    for (auto _ : state) {
        freshFolders();
        const auto seconds = secondsUntil({QV_APP_BINARY}, "Quorvane runtime started");
        if (!seconds) return state.SkipWithError("quorvane did not report its start");
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_LaunchToRuntimeStarted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// This program's own path; inside the X session it was started by its absolute path.
std::string self;

void BM_BareQApplication(benchmark::State& state) {
    for (auto _ : state) {
        const auto seconds = secondsUntil({self, "--bare-qapplication"}, "first loop turn");
        if (!seconds) return state.SkipWithError("the bare application did not run");
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_BareQApplication)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare-qapplication") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication application(argc, argv);
        QTimer::singleShot(0, &application, [] {
            std::puts("first loop turn");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return QApplication::exec();
    }
    quorvane::self = argv[0];
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
