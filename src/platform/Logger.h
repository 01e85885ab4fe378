#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/LogFormat.h"
#include "platform/LogSinking.h"

namespace quorvane {

// A logger for one subsystem and category. Immutable, shareable between threads. The format is always a
// literal checked against the arguments at compile time, e.g.
//   logger.error("Could not initialize workspace persistence: %{public}s", message);
// Strings given to %s or %@ print as "<private>" unless marked {public}; scalars print unless marked
// {private}.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    template <LogArgumentType... Args>
    void log(LogLevel level, LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        const std::array<LogArgument, sizeof...(Args)> arguments{toLogArgument(args)...};
        emit(level, format.text(), arguments);
    }

    template <LogArgumentType... Args>
    void debug(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::debug, format, args...);
    }
    template <LogArgumentType... Args>
    void info(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::info, format, args...);
    }
    template <LogArgumentType... Args>
    void notice(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::notice, format, args...);
    }
    template <LogArgumentType... Args>
    void error(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::error, format, args...);
    }
    template <LogArgumentType... Args>
    void fault(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::fault, format, args...);
    }

private:
    void emit(LogLevel level, std::string_view format, std::span<const LogArgument> arguments) const;

    std::string subsystem_;
    std::string category_;
};

}  // namespace quorvane
