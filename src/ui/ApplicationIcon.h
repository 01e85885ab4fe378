#pragma once

#include <QIcon>

namespace quorvane {

// The program's icon, the one its desktop entry installs, drawn at the sizes window managers and window
// lists ask for; the application's window icon, so that every window carries it.
QIcon applicationIcon();

}  // namespace quorvane
