#pragma once

#include <string_view>

#include "platform/Uuid.h"

namespace quorvane {

// Source of UUIDs. Thread safe.
class UuidGenerating {
public:
    virtual ~UuidGenerating() = default;

    // A random (version 4) UUID.
    virtual Uuid makeRandom() = 0;

    // A name-based UUID: the same namespace and name always give the same value (version 5 in the system
    // implementation).
    virtual Uuid makeNameBased(const Uuid& nameSpace, std::string_view name) = 0;
};

}  // namespace quorvane
