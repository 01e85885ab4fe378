#include "platform/LogCategories.h"

namespace quorvane::logging {

// Function-local statics: the language guarantees a thread-safe, once-only initialisation.

// There is no application bundle here to take an identifier from, so the subsystem is the fixed name.
std::string_view subsystem() {
    return "com.ulvek.quorvane";
}

const Logger& lifecycle() {
    static const Logger logger{std::string(subsystem()), "lifecycle"};
    return logger;
}

const Logger& permissions() {
    static const Logger logger{std::string(subsystem()), "permissions"};
    return logger;
}

const Logger& shortcuts() {
    static const Logger logger{std::string(subsystem()), "shortcuts"};
    return logger;
}

const Logger& windowing() {
    static const Logger logger{std::string(subsystem()), "windowing"};
    return logger;
}

const Logger& performance() {
    static const Logger logger{std::string(subsystem()), "performance"};
    return logger;
}

const Logger& persistence() {
    static const Logger logger{std::string(subsystem()), "persistence"};
    return logger;
}

}  // namespace quorvane::logging
