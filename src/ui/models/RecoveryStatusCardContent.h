#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ProjectID.h"
#include "model/WindowRecordID.h"
#include "recovery/RecoveryStatusModel.h"

namespace quorvane {

class ApplicationRecoveryController;
class ProjectStore;
class WorkspaceController;
class WorkspaceRecoveryCoordinator;

// The shared models the recovery status card reads.
struct RecoveryStatusSources {
    const ProjectStore& store;
    const WorkspaceRecoveryCoordinator& recovery;
    const ApplicationRecoveryController& applications;
    const WorkspaceController& workspace;
};

// One saved record that needs attention, as its row shows it.
struct RecoveryStatusRowContent {
    WindowRecordID recordID;
    std::string title;
    std::string bundleIdentifier;
    std::string lastSeen;  // "Last seen: " and the date
    std::string reason;
    bool retryEnabled = false;
    bool clearEnabled = false;
    std::string clearTitle;  // "Clear Assignment" (bound) or "Forget Pending Assignment"
    std::string clearHelp;

    friend bool operator==(const RecoveryStatusRowContent&, const RecoveryStatusRowContent&) = default;
};

// A project with at least one row.
struct RecoveryStatusSectionContent {
    ProjectID projectID;
    std::string name;
    std::string symbolName;
    std::vector<RecoveryStatusRowContent> rows;

    friend bool operator==(const RecoveryStatusSectionContent&,
                           const RecoveryStatusSectionContent&) = default;
};

// Everything the recovery status card shows, computed afresh from the models for each redraw.
struct RecoveryStatusCardContent {
    std::string stateLabel;
    // Recovery is still running: the header shows a progress indicator.
    bool showsProgress = false;
    std::string loadMessage;
    // The load message is a warning (orange) rather than secondary.
    bool loadMessageWarns = false;
    // "exclamationmark.triangle" while a save error is set, else "internaldrive".
    std::string saveSymbol;
    std::string saveStateText;
    std::string lastSaveText;
    // The red caption and "Retry save", only while a save error is set.
    std::optional<std::string> saveFailureCaption;
    std::optional<std::string> stateText;
    // The state text is the orange paused sentence rather than the secondary summary.
    bool stateTextWarns = false;
    RecoveryStatusCounts counts;
    // What the latest retry of application recovery did.
    std::optional<std::string> retryReport;
    bool actionsDisabled = true;
    std::vector<RecoveryStatusSectionContent> sections;
    std::optional<std::string> actionError;

    friend bool operator==(const RecoveryStatusCardContent&, const RecoveryStatusCardContent&) = default;
};

// The card's own state: the last failed action's message and whether such an action runs.
struct RecoveryStatusViewState {
    std::optional<std::string> actionError;
    bool isPerformingAction = false;

    friend bool operator==(const RecoveryStatusViewState&, const RecoveryStatusViewState&) = default;
};

// Formats a stored date for the card; the tests pass a fixed locale and time zone.
using RecoveryDateFormatter = std::string (*)(double date);

RecoveryStatusCardContent recoveryStatusCardContent(const RecoveryStatusSources& sources, bool runtimeIsReady,
                                                    const RecoveryStatusViewState& view,
                                                    RecoveryDateFormatter formatDate);

}  // namespace quorvane
