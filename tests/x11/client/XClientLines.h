#pragma once

// The line protocol of the Qt test clients: commands arrive on stdin, answers leave on stdout.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace quorvane::xclient {

inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs `handle` for every line of stdin on the event loop; ends the loop at the end of the input.
inline std::unique_ptr<QSocketNotifier> onEachLine(std::function<void(const std::string&)> handle) {
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, [handle = std::move(handle)] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::exit(0);
            return;
        }
        handle(line);
    });
    return input;
}

}  // namespace quorvane::xclient
