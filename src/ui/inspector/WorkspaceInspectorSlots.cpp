#include "ui/inspector/WorkspaceInspectorSlots.h"

namespace quorvane {

WorkspaceInspectorSlots workspaceInspectorSlots() {
    WorkspaceInspectorSlots slots;
    return slots;
}

}  // namespace quorvane
