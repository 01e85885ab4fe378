/*
 * Fills the settings window's page slots with factories that build the real pages over a caller's
 * runtime and simulated services. Nothing is built here: each slot makes its widget when it is
 * called, and keeps references to the arguments, so these must outlive the returned slots and
 * every copy of them.
 */
#pragma once

#include "app/AppRuntimeController.h"
#include "ui/inspector/WorkspaceInspectorPage.h"
#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/projects/ProjectSettingsPage.h"
#include "ui/settings/DisplayArrangementControlsView.h"
#include "ui/settings/SettingsWindowContext.h"
#include "ui/settings/WorkspaceSettingsPage.h"

namespace quorvane::testing {

// The pages as the application provides them.
inline SettingsPageSlots applicationSlots(AppRuntimeController& runtime, AppPlatform& platform,
                                          KeyboardLayoutReading& keyboard,
                                          InstalledApplicationsReading& installed) {
    SettingsPageSlots slots;
    slots.projects = [&](SettingsPageReporting& reports) {
        // Looked up on each call, not when the slots are filled.
        const auto& c = runtime.collaborators();
        return makeProjectSettingsPage(runtime, c.main, keyboard, c.uuids, reports);
    };
    const auto workspacePage = [&](WorkspaceSettingsModel::SectionKind section) {
        // The section is captured by value because the parameter is gone once this outer lambda
        // returns; the rules and layouts slots each keep their own.
        return [&runtime, &installed, section](SettingsPageReporting& reports) -> QWidget* {
            const auto& c = runtime.collaborators();
            return makeWorkspaceSettingsPage({runtime, c.main, c.timers, c.uuids, installed}, section,
                                             reports);
        };
    };
    slots.rules = workspacePage(WorkspaceSettingsModel::SectionKind::rules);
    slots.layouts = workspacePage(WorkspaceSettingsModel::SectionKind::layouts);
    slots.displayArrangement = [&runtime](SettingsPageReporting& reports) -> QWidget* {
        return new DisplayArrangementControlsView(runtime, &reports);
    };
    // Unlike the other slots, this one receives no reporting object.
    slots.inspector = [&runtime, &platform]() -> QWidget* {
        return new WorkspaceInspectorPage(runtime, platform, workspaceInspectorSlots());
    };
    return slots;
}

}  // namespace quorvane::testing
