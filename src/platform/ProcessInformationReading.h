#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// Facts about running processes. Thread safe; reads may block briefly (they go to the background pool).
class ProcessInformationReading {
public:
    virtual ~ProcessInformationReading() = default;

    virtual std::int32_t ownPid() const = 0;

    // When the process started, in seconds since 2001-01-01 00:00:00 UTC; none when there is no such
    // process. The same process gives the identical value on every read.
    virtual std::optional<double> processStartDate(std::int32_t pid) const = 0;
};

}  // namespace quorvane
