#pragma once

// Child programs for the X benchmarks: the private X session script and the shell tools they compare
// against. No shell in between; pipes to the child's input and output when asked.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quorvane::bench {

struct Child {
    pid_t pid = 0;
    int input = -1;
    int output = -1;
};

// Starts arguments[0] (looked up in PATH unless it holds a slash).
inline std::optional<Child> spawnChild(const std::vector<std::string>& arguments, bool pipes = true) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipes) {
        if (::pipe2(input, O_CLOEXEC) != 0) return std::nullopt;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return std::nullopt;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes) {
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipes) {
        ::close(input[0]);
        ::close(output[1]);
    }
    if (error != 0) {
        if (pipes) {
            ::close(input[1]);
            ::close(output[0]);
        }
        return std::nullopt;
    }
    return Child{pid, input[1], output[0]};
}

// Ends the children (SIGTERM) and waits for each.
inline void stopChildren(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// One line of the child's output, or nothing at the time-out or the end of its output.
inline std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char c = 0;
        if (::read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

// Runs a program without pipes and waits for it; whether it exited with 0.
inline bool runProgram(const std::vector<std::string>& arguments) {
    const auto child = spawnChild(arguments, false);
    if (!child) return false;
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a bash script and waits for it; whether it exited with 0.
inline bool runShell(const std::string& script) {
    const auto child = spawnChild({"/bin/bash", "-c", script});
    if (!child) return false;
    ::close(child->input);
    char buffer[4096];
    while (::read(child->output, buffer, sizeof buffer) > 0) {
    }
    ::close(child->output);
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The benchmark program's main: runs itself inside a private X session (`session`, the x-session script)
// unless it already is in one, then runs the benchmarks.
inline int runBenchmarksInXSession(const char* session, int argc, char** argv) {
    if (std::getenv("QV_BENCH_IN_X_SESSION") == nullptr) {
        char self[PATH_MAX];
        if (::realpath(argv[0], self) == nullptr) return 1;
        ::setenv("QV_BENCH_IN_X_SESSION", "1", 1);
        std::vector<char*> arguments{const_cast<char*>(session), const_cast<char*>("--"), self};
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execv(session, arguments.data());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quorvane::bench
