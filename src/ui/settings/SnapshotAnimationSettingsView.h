#pragma once

#include <QWidget>

#include "ui/models/SnapshotAnimationSettingsSection.h"

class QLabel;

namespace quorvane {

class SettingsButton;
class SettingsToggleRow;

// The "Window animations" section of the general page: the switch of the captured-image move animation
// and, while it is on, whether window images can be read (a compositing window manager runs) or the
// explanation with the button that checks again. The application becoming active checks again too.
class SnapshotAnimationSettingsView : public QWidget {
public:
    SnapshotAnimationSettingsView(UserDefaultsStoring& defaults, ScreenCaptureAccessChecking& access,
                                  QWidget* parent = nullptr);

    SnapshotAnimationSettingsSection& model() { return model_; }
    SettingsToggleRow* toggle() const { return toggle_; }
    QLabel* grantedLabel() const { return granted_; }
    QLabel* explanation() const { return explanation_; }
    SettingsButton* allowButton() const { return allow_; }

    // Shows the rows the model asks for.
    void refresh();

private:
    SnapshotAnimationSettingsSection model_;
    SettingsToggleRow* toggle_;
    QLabel* granted_;
    QLabel* explanation_;
    SettingsButton* allow_;
};

}  // namespace quorvane
