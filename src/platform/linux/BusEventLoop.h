#pragma once

#include <string>

struct sd_bus;

namespace quorvane {

class WakeableThread;

// Dispatches `bus` on `thread` until it is stopping or the bus closes; false when the bus closed.
bool runBusEventLoop(sd_bus* bus, const WakeableThread& thread);

// The unique name that owns the well-known `name` now; empty when none does.
std::string busNameOwner(sd_bus* bus, const char* name);

}  // namespace quorvane
