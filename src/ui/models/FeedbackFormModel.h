#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/Signal.h"
#include "ui/models/FeedbackSubmissionController.h"

namespace quorvane {

// The feedback form's logic: the draft it edits (owned by the settings window), the copy status, its
// submission, and what the form shows for them. Main thread only.
class FeedbackFormModel {
public:
    enum class StatusStyle { secondary, green, red };
    struct StatusLine {
        std::string text;
        std::string symbol;
        StatusStyle style = StatusStyle::secondary;
        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    // `currentDetails` is read afresh on each use.
    FeedbackFormModel(FeedbackDraft& draft, std::unique_ptr<FeedbackSubmissionController> submission,
                      std::function<FeedbackAppDetails()> currentDetails);
    ~FeedbackFormModel();

    const FeedbackDraft& draft() const { return draft_; }
    const std::optional<std::string>& copyStatus() const { return copyStatus_; }
    const FeedbackSubmissionController& submission() const { return *submission_; }

    // A changed draft from the editing controls; an equal one changes nothing.
    void edit(FeedbackDraft draft);
    // Puts the copy text on the clipboard through `putText`, which says whether it took the text.
    void copy(const std::function<bool(const std::string&)>& putText);
    void send();
    // The form went away.
    void disappear();

    bool editingEnabled() const;
    bool copyEnabled() const;
    bool sendEnabled() const;
    std::string sendTitle() const;
    std::string hint() const;
    std::optional<std::string> validationMessage() const;
    // The version lines under the switch, when it is on.
    std::optional<std::string> detailsSummary() const;
    std::optional<StatusLine> statusLine() const;
    // The note above the buttons: where feedback goes, or that this build cannot send it.
    std::string note() const;

    static constexpr const char* reviewNote =
        "Feedback goes to the Quorvane developer to review. It does not include your workspace.";
    static constexpr const char* notSetUpNote =
        "Sending feedback isn’t set up in this build. Copy your feedback to share it another way. It does "
        "not include your workspace.";

    // After each change of anything the form shows.
    Signal<> changed;

private:
    void applyDraftChange(FeedbackDraft draft);

    FeedbackDraft& draft_;
    std::unique_ptr<FeedbackSubmissionController> submission_;
    std::function<FeedbackAppDetails()> currentDetails_;
    std::optional<std::string> copyStatus_;
    Connection stateConnection_;
};

}  // namespace quorvane
