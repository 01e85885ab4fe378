#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <string>

#include "platform/KeyboardLayoutReading.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/models/ShortcutRecorderModel.h"

namespace quorvane {

// The click-to-record shortcut field. While it has the keyboard focus it records: it takes the keyboard
// grab of its window so that chords the window manager or the project hot keys would take reach it, and
// it turns the next chord into the project's shortcut under the recorder's refusal rules. Recording ends
// and the grab is released on every way out (focus leaving, hiding, Escape, Delete, an accepted chord,
// Tab, destruction).
class ShortcutRecorderField final : public QWidget {
public:
    ShortcutRecorderField(std::optional<ShortcutChord> shortcut, KeyboardLayoutReading& layout,
                          QWidget* parent = nullptr);
    ~ShortcutRecorderField() override;

    // The chord of the page, put in without reporting it.
    void setShortcut(std::optional<ShortcutChord> shortcut);
    void setOnChange(std::function<void(const std::optional<ShortcutChord>&)> callback);
    void setOnRejection(std::function<void(const std::optional<std::string>&)> callback);
    void setOnRecordingChange(std::function<void(bool)> callback);

    const ShortcutRecorderModel& model() const { return model_; }
    bool holdsKeyboardGrab() const { return grabbedWindow_ != nullptr; }
    QString labelText() const { return QString::fromStdString(model_.labelText()); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void endRecording();
    void refresh();

    KeyboardLayoutReading& layout_;
    CurrentKeyboardLayout translation_;
    ShortcutRecorderModel model_;
    QPointer<QWindow> grabbedWindow_;
};

}  // namespace quorvane
