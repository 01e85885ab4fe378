#pragma once

#include <string_view>

#include "platform/Expected.h"

namespace quorvane {

// Why a read of the whole desktop (running applications, the frontmost one, the on-screen windows) has no
// answer. A failed read says nothing about the desktop: callers keep what they knew, unlike an empty
// answer, which says there is nothing.
enum class DesktopReadError {
    noAnswer,        // the window system did not answer in time
    connectionLost,  // the connection to the window system broke
};

std::string_view message(DesktopReadError error);

template <class T>
using DesktopRead = Expected<T, DesktopReadError>;

}  // namespace quorvane
