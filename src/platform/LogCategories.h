#pragma once

#include <string_view>

#include "platform/Logger.h"

// The six process-wide loggers, one per category, all under one subsystem. Each is created on its first
// use (from any thread) and kept for the life of the process.
namespace quorvane::logging {

// "com.ulvek.quorvane".
std::string_view subsystem();

const Logger& lifecycle();
const Logger& permissions();
const Logger& shortcuts();
const Logger& windowing();
const Logger& performance();
const Logger& persistence();

}  // namespace quorvane::logging
