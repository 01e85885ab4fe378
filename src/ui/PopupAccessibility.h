#pragma once

namespace quorvane {

// Makes the open popup windows (the board, its layout menu, a window's actions) children of the
// application on the accessibility bus. Qt leaves popup windows out of the application's children, so a
// screen reader walking the tree from the application never reaches the board opened from the tray icon.
// Call once, before the QApplication is made (its accessibility interface is made once and kept).
void exposeOpenPopupsToAccessibility();

}  // namespace quorvane
