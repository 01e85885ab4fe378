#pragma once

#include "platform/UuidGenerating.h"

namespace quorvane {

// Version 5 (SHA-1, name-based) UUID of `name` in `nameSpace`, as RFC 4122 defines it.
Uuid uuidV5(const Uuid& nameSpace, std::string_view name);

// UUIDs from libuuid: random ones from the kernel's random source, name-based ones as `uuidV5`.
class SystemUuidGenerator final : public UuidGenerating {
public:
    Uuid makeRandom() override;
    Uuid makeNameBased(const Uuid& nameSpace, std::string_view name) override;
};

}  // namespace quorvane
