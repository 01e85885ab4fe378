#pragma once

#include <atomic>
#include <string>

struct sd_bus;

namespace quorvane {

// Dispatches `bus` on this thread until `stopping` is set (and `wakeFd` is written to wake the wait) or the
// bus closes; false when it closed.
bool runBusEventLoop(sd_bus* bus, int wakeFd, const std::atomic<bool>& stopping);

// The unique name that owns the well-known `name` now; empty when none does.
std::string busNameOwner(sd_bus* bus, const char* name);

}  // namespace quorvane
