#pragma once

#include <atomic>
#include <cstdint>

#include "platform/UuidGenerating.h"

namespace quorvane {

// Deterministic UUIDs for tests. Random ones count up from `first`:
// 00000000-0000-4000-8000-000000000001, …-000000000002, … (valid version 4 values, the counter in the
// last 48 bits). Name-based ones are a fixed hash of namespace and name with version 5 bits: stable and
// distinct per name, but not the SHA-1 values of the system generator.
class SimUuidGenerator final : public UuidGenerating {
public:
    explicit SimUuidGenerator(std::uint64_t first = 1) : next_(first) {}

    Uuid makeRandom() override;
    Uuid makeNameBased(const Uuid& nameSpace, std::string_view name) override;

private:
    std::atomic<std::uint64_t> next_;
};

}  // namespace quorvane
