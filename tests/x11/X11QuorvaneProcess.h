#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "platform/linux/ApplicationInstance.h"
#include "platform/linux/BusEventLoop.h"
#include "support/Environment.h"
#include "support/PrivateBus.h"

namespace quorvane::x11test {

using namespace std::chrono_literals;

// One quorvane process; its standard output and error come as lines, ended by "exit status N". The test
// fails on any warning the toolkit printed: Qt's messages reach standard error marked by their type
// ("qt-warning: ", "qt-critical: ", "qt-fatal: ") and are looked for when the process is let go.
class Quorvane {
public:
    Quorvane(std::vector<std::string> environment) {
        environment.push_back("QT_FORCE_STDERR_LOGGING=1");
        environment.push_back("QT_MESSAGE_PATTERN=qt-%{type}: %{if-category}%{category}: %{endif}%{message}");
        environment.push_back("QT_LOGGING_RULES=*.warning=true");
        child_ = ChildProcess::start(
            {"/bin/sh", "-c",
             "\"$0\" 2>&1 & child=$!; echo \"pid $child\"; wait $child; echo \"exit status $?\"", program()},
            environment);
        if (const auto line = next(after(10s)); line && line->rfind("pid ", 0) == 0)
            pid_ = std::stoi(line->substr(4));
    }
    ~Quorvane() {
        drain();
        for (const std::string& line : lines_) {
            const bool allowed = std::any_of(allowed_.begin(), allowed_.end(), [&](const std::string& text) {
                return line.find(text) != std::string::npos;
            });
            for (const char* type : {"qt-warning: ", "qt-critical: ", "qt-fatal: "})
                if (line.rfind(type, 0) == 0 && !allowed)
                    ADD_FAILURE() << "quorvane printed a Qt message: " << line;
        }
    }
    Quorvane(const Quorvane&) = delete;
    Quorvane& operator=(const Quorvane&) = delete;

    // Lets Qt messages containing `text` pass: a warning the test provokes on purpose, such as the
    // toolkit's about an environment the test breaks.
    void allowQtMessage(std::string text) { allowed_.push_back(std::move(text)); }

    pid_t pid() const { return pid_; }
    const std::vector<std::string>& lines() const { return lines_; }

    // Waits for the first line the process writes itself. Loading a sanitised build costs seconds of CPU
    // (millions of relocations), many times more on a loaded machine, so a test waits for the start apart
    // from the behaviour it times afterwards.
    bool awaitOutput(std::chrono::milliseconds timeout = 180s) {
        return lines_.size() > 1 || (next(after(timeout)) && !status_);
    }
    // Reads lines until one ends with `text`; false after `timeout` (stretched by the machine's load).
    bool awaitLine(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        if (seen(text)) return true;
        const auto end = after(timeout);
        while (const auto line = next(end))
            if (endsWith(*line, text)) return true;
        return false;
    }
    // Reads what the process wrote so far, so that a long run never fills its output pipe.
    void drain() {
        const auto end = after(5ms);
        while (next(end)) {
        }
    }
    // Reads lines until one from the `from`-th on contains `text`; false after `timeout` (stretched).
    bool awaitLineContaining(const std::string& text, std::size_t from, std::chrono::milliseconds timeout) {
        const auto contains = [&](std::size_t index) {
            return lines_[index].find(text) != std::string::npos;
        };
        for (std::size_t index = from; index < lines_.size(); ++index)
            if (contains(index)) return true;
        const auto end = after(timeout);
        while (next(end))
            if (lines_.size() > from && contains(lines_.size() - 1)) return true;
        return false;
    }
    // The exit status once the process ended within `timeout`.
    std::optional<int> exitStatus(std::chrono::milliseconds timeout) {
        const auto end = after(timeout);
        while (!status_ && next(end)) {
        }
        return status_;
    }

    // This build's program, or QV_APP_PROGRAM (another build, or a wrapper that starts one) when set.
    static std::string program() {
        const char* other = std::getenv("QV_APP_PROGRAM");
        return other != nullptr && *other != '\0' ? other : QV_APP_BINARY;
    }

private:
    static bool endsWith(const std::string& line, const std::string& text) {
        return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    }
    bool seen(const std::string& text) const {
        for (const std::string& line : lines_)
            if (!text.empty() && endsWith(line, text)) return true;
        return false;
    }
    // The deadline of a wait of `timeout`, stretched once by the machine's load.
    static std::chrono::steady_clock::time_point after(std::chrono::milliseconds timeout) {
        return std::chrono::steady_clock::now() + patience(timeout);
    }
    // The next line, kept; none after `deadline` or at the output's end.
    std::optional<std::string> next(std::chrono::steady_clock::time_point deadline) {
        if (!child_) return std::nullopt;
        auto line = child_->readLineBy(deadline);
        if (!line) return std::nullopt;
        if (line->rfind("exit status ", 0) == 0) status_ = std::stoi(line->substr(12));
        lines_.push_back(*line);
        return line;
    }

    std::unique_ptr<ChildProcess> child_;
    pid_t pid_ = 0;
    std::vector<std::string> lines_;
    std::vector<std::string> allowed_;
    std::optional<int> status_;
};

// Prints what the process wrote when the running test has failed, however the test ends (an assertion
// returns early): the program's log tells what it did meanwhile. Declared after the process.
class LogOnFailure {
public:
    explicit LogOnFailure(Quorvane& app) : app_(app) {}
    ~LogOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        app_.drain();
        for (const std::string& line : app_.lines()) std::cerr << line << '\n';
    }
    LogOnFailure(const LogOnFailure&) = delete;
    LogOnFailure& operator=(const LogOnFailure&) = delete;

private:
    Quorvane& app_;
};

// The environment of a fresh user's quorvane on the rig: the desktop's, the private session bus, and a home,
// data, configuration, cache and a private runtime folder below `folder` (privateUserFolders).
inline std::vector<std::string> freshUserEnvironment(std::vector<std::string> environment,
                                                     const std::string& bus,
                                                     const std::filesystem::path& folder) {
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    for (std::string& variable : testing::privateUserFolders(folder))
        environment.push_back(std::move(variable));
    return environment;
}

// A user of the fresh user's folders below `folder` (as freshUserEnvironment makes them) whose setup has
// these steps behind it: setup opens at the step after them, or not at all once every step is done.
inline void setupDoneUpTo(const std::filesystem::path& folder, const std::vector<std::string>& steps) {
    const auto settings = folder / "config" / "com.ulvek.quorvane";
    std::filesystem::create_directories(settings);
    std::string list;
    for (const std::string& step : steps) list += (list.empty() ? "\"" : ", \"") + step + '"';
    std::ofstream(settings / "defaults.json")
        << R"({"onboarding.progress.v1": {"version": 1, "completedSteps": [)" << list
        << R"(], "permissionWasObserved": true, "didSkip": false}})";
}

// The first line a shell command prints on the rig's display.
inline std::optional<std::string> shellOutput(const X11TestDesktop& desktop, const std::string& command) {
    auto child = ChildProcess::start({"/bin/sh", "-c", command}, desktop.environment());
    if (!child) return std::nullopt;
    auto line = child->readLine(5s);
    child->waitForExit(5s);
    return line;
}

// Waits until a fresh user's setup window is the active window. It comes to the front as it opens, and
// the window manager acts on that some time after the program wrote that it launched: a test that reads
// or sets the active window before then finds it changed afterwards.
inline bool awaitSetupWindowActive(X11TestDesktop& desktop, std::chrono::milliseconds timeout = 30s) {
    return desktop.waitUntil(
        [&] {
            const auto setup = shellOutput(
                desktop, "xdotool search --onlyvisible --name '^Welcome to Quorvane$' 2>/dev/null");
            return setup && !setup->empty() &&
                   shellOutput(desktop, "xdotool getactivewindow 2>/dev/null") == setup;
        },
        timeout);
}

// Launches quorvane again for the user of `environment` once the running one answers a second launch, and
// waits for it to end; true when it handed over to the running one. The running one answers once its
// activation service holds its name on the session bus, which on a busy machine may be seconds after
// "Quorvane launched"; waiting for that here keeps the launch's own bounded wait out of the test.
inline bool reopenRunning(X11TestDesktop& desktop, const std::vector<std::string>& environment) {
    const std::string address = testing::valueIn(environment, "DBUS_SESSION_BUS_ADDRESS");
    if (address.empty()) return false;
    const auto answers = [&] {
        sd_bus* bus = testing::connectBus(address);
        if (bus == nullptr) return false;
        const bool owned = !busNameOwner(bus, applicationBusName).empty();
        sd_bus_flush_close_unref(bus);
        return owned;
    };
    if (!desktop.waitUntil(answers, 30s)) return false;
    Quorvane second(environment);
    const std::vector<std::string>& lines = second.lines();
    return second.exitStatus(20s) == 0 &&
           std::find(lines.begin(), lines.end(), "Quorvane is already running.") == lines.end();
}

// Asks the running quorvane to reopen, as a second launch does, straight over `bus` and without starting a
// process: the request arrives within milliseconds. True when the running one answered.
inline bool activateRunning(const testing::PrivateBus& bus) {
    sd_bus* connection = bus.connect();
    if (connection == nullptr) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    const bool answered =
        sd_bus_message_new_method_call(connection, &call, applicationBusName, "/com/ulvek/quorvane",
                                       "org.freedesktop.Application", "Activate") >= 0 &&
        sd_bus_message_open_container(call, 'a', "{sv}") >= 0 && sd_bus_message_close_container(call) >= 0 &&
        sd_bus_call(connection, call, 10'000'000, &error, &reply) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(connection);
    return answered;
}

// The board's position ("x,y") while it is mapped; none while it is not.
inline std::optional<std::string> boardPosition(X11TestDesktop& desktop) {
    XQuery query(desktop.session().display());
    for (const xcb_window_t board : query.windowsTitled("Quorvane board"))
        if (const auto frame = query.outerFrame(board))
            return std::to_string((*frame)[0]) + "," + std::to_string((*frame)[1]);
    return std::nullopt;
}

}  // namespace quorvane::x11test
