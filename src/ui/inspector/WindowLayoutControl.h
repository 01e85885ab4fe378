#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/models/WindowTableRow.h"
#include "ui/settings/SettingsObservation.h"

class QComboBox;
class QLabel;

namespace quorvane {

struct WindowDescriptor;

// The Layout cell: the participation picker, its sentence and the last failure.
class WindowLayoutControl : public QWidget {
public:
    // `window` answers the row's live descriptor; `runtimeIsReady` the page's readiness.
    WindowLayoutControl(std::shared_ptr<WindowLayoutControlModel> model,
                        std::function<const WindowDescriptor*()> window, QWidget* parent = nullptr);
    void show(const WindowLayoutParticipation& participation, bool runtimeIsReady);

    QComboBox* picker() const { return picker_; }
    QLabel* sentence() const { return sentence_; }
    QLabel* error() const { return error_; }

protected:
    // Lets the wheel pass an unfocused picker on to the table.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshState();

    std::shared_ptr<WindowLayoutControlModel> model_;
    std::function<const WindowDescriptor*()> window_;
    WindowLayoutParticipation participation_;
    bool runtimeIsReady_ = false;
    bool updating_ = false;
    QComboBox* picker_;
    QLabel* sentence_;
    QLabel* error_;
    SettingsObservation observation_;
};

}  // namespace quorvane
