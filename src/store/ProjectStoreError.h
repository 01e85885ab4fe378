#pragma once

#include <variant>

#include "model/ProjectID.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "model/WorkspaceValidationError.h"

namespace quorvane {

// Why a store operation refused. Carries no text of its own: callers say what it means to them. Build
// with the named constructors so that equality (case and payload) holds.
struct ProjectStoreError {
    enum class Kind {
        unknownProject,                      // projectID
        unknownWindow,                       // windowID
        unknownRecord,                       // recordID
        unassignedWindow,                    // windowID
        ownedMinimizedWindow,                // windowID
        windowAlreadyBound,                  // windowID, recordID
        recordAlreadyBound,                  // recordID, windowID
        automaticRoutingRequiresResolution,  // no payload
    };

    Kind kind = Kind::automaticRoutingRequiresResolution;
    ProjectID projectID{};
    WindowIdentifier windowID{};
    WindowRecordID recordID{};

    static ProjectStoreError unknownProject(ProjectID project) {
        return {Kind::unknownProject, project, {}, {}};
    }
    static ProjectStoreError unknownWindow(WindowIdentifier window) {
        return {Kind::unknownWindow, {}, window, {}};
    }
    static ProjectStoreError unknownRecord(WindowRecordID record) {
        return {Kind::unknownRecord, {}, {}, record};
    }
    static ProjectStoreError unassignedWindow(WindowIdentifier window) {
        return {Kind::unassignedWindow, {}, window, {}};
    }
    static ProjectStoreError ownedMinimizedWindow(WindowIdentifier window) {
        return {Kind::ownedMinimizedWindow, {}, window, {}};
    }
    static ProjectStoreError windowAlreadyBound(WindowIdentifier window, WindowRecordID record) {
        return {Kind::windowAlreadyBound, {}, window, record};
    }
    static ProjectStoreError recordAlreadyBound(WindowRecordID record, WindowIdentifier window) {
        return {Kind::recordAlreadyBound, {}, window, record};
    }
    static ProjectStoreError automaticRoutingRequiresResolution() { return {}; }

    friend bool operator==(const ProjectStoreError&, const ProjectStoreError&) = default;
};

// The failure of an edit that checks both the store's own preconditions and the resulting workspace.
using ProjectStoreEditError = std::variant<ProjectStoreError, WorkspaceValidationError>;

}  // namespace quorvane
