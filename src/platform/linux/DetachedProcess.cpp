#include "platform/linux/DetachedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvane {
namespace {

// What the two forked processes report back through the status pipe: the started process's pid ('P')
// or the error that stopped it ('E'). One write each, small enough to be atomic.
struct StatusMessage {
    char tag = 0;
    std::int32_t value = 0;
};

void report(int fd, char tag, std::int32_t value) {
    const StatusMessage message{tag, value};
    while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
    }
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> findProgram(const std::string& name, const std::string& searchPath) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? std::optional<std::filesystem::path>(name) : std::nullopt;
    }
    std::size_t position = 0;
    while (position <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', position), searchPath.size());
        const std::string folder = searchPath.substr(position, end - position);
        position = end + 1;
        if (folder.empty() || folder.front() != '/') continue;  // relative entries would depend on our folder
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

ProcessStart startDetachedProcess(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment,
                                  const std::optional<std::filesystem::path>& workingFolder) {
    // Everything the forked processes use is prepared here: after fork only async-signal-safe calls follow.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const std::string programPath = program.string();
    const std::string folder = workingFolder ? workingFolder->string() : std::string();

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return {0, errno};
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0) {
        const int error = errno;
        ::close(status[0]);
        ::close(status[1]);
        return {0, error};
    }

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(status[0]);
        ::close(status[1]);
        ::close(devNull);
        return {0, error};
    }
    if (child == 0) {
        ::close(status[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                report(status[1], 'E', errno);
            } else {
                report(status[1], 'P', grandchild);
            }
            ::_exit(0);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
        ::dup2(devNull, STDIN_FILENO);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            report(status[1], 'E', errno);
            ::_exit(127);
        }
        ::execve(programPath.c_str(), argv.data(), envp.data());
        report(status[1], 'E', errno);
        ::_exit(127);
    }

    ::close(status[1]);
    ::close(devNull);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ProcessStart result{0, ECHILD};
    StatusMessage message;
    for (;;) {
        const ssize_t count = ::read(status[0], &message, sizeof message);
        if (count < 0 && errno == EINTR) continue;
        if (count != static_cast<ssize_t>(sizeof message)) break;  // end: every writer exec'd or exited
        if (message.tag == 'P') {
            result = {message.value, 0};
        } else {
            result = {0, message.value};
            break;
        }
    }
    ::close(status[0]);
    return result;
}

}  // namespace quorvane
