#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/models/FeedbackFormModel.h"

class QLabel;
class QPlainTextEdit;

namespace quorvane {

class Executor;
class SettingsButton;
class SettingsSlidingSwitcher;
class SettingsToggleRow;
class UuidGenerating;

// The feedback form of the settings window's feedback sheet: type, message, details switch, status line
// and the Done / copy / send buttons. It edits the window's draft in place and owns the submission of
// its own lifetime; closing it cancels a send under way.
class FeedbackSettingsView : public QWidget {
public:
    struct Environment {
        Executor& mainExecutor;
        UuidGenerating& uuids;
        std::function<FeedbackAppDetails()> currentDetails;
        // Puts text on the clipboard; true when it took it.
        std::function<bool(const std::string&)> putOnClipboard;
    };

    FeedbackSettingsView(FeedbackDraft& draft, std::shared_ptr<FeedbackSending> sender,
                         Environment environment, QWidget* parent = nullptr);
    ~FeedbackSettingsView() override;

    // The system's clipboard; "took it" is reading the same text back.
    static bool putOnSystemClipboard(const std::string& text);

    const FeedbackFormModel& model() const { return model_; }
    SettingsSlidingSwitcher* typePicker() const { return picker_; }
    QPlainTextEdit* editor() const { return editor_; }
    SettingsToggleRow* detailsSwitch() const { return detailsSwitch_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* validationLabel() const { return validation_; }
    QLabel* detailsLabel() const { return details_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* copyStatusLabel() const { return copyStatus_; }
    QLabel* noteLabel() const { return note_; }
    SettingsButton* doneButton() const { return done_; }
    SettingsButton* copyButton() const { return copy_; }
    SettingsButton* sendButton() const { return send_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void editDraft(const std::function<void(FeedbackDraft&)>& change);

    Environment environment_;
    FeedbackFormModel model_;
    Connection changed_;
    SettingsSlidingSwitcher* picker_;
    QPlainTextEdit* editor_;
    QLabel* hint_;
    QLabel* validation_;
    SettingsToggleRow* detailsSwitch_;
    QLabel* details_;
    QLabel* status_;
    QLabel* copyStatus_;
    QLabel* note_;
    SettingsButton* done_;
    SettingsButton* copy_;
    SettingsButton* send_;
};

}  // namespace quorvane
