/*
 * Feeds key presses to the recorder model and paints the model's state. Gaining focus starts a
 * recording; keyPressEvent has the keyboard layout read the native key and passes the result to
 * the model, whose outcome decides whether focus stays, is dropped or moves on. The ways out meet
 * in endRecording, which can run more than once for one exit. refresh then republishes the
 * accessible value and repaints.
 */
#include "ui/projects/ShortcutRecorderField.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

namespace quorvane {

namespace {

// Ctrl+K arrives as a press of Control and then one of K. The first is no chord yet, so
// keyPressEvent uses this to drop it without a beep.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The member order matters: translation_ has to be built before model_, which is handed it.
ShortcutRecorderField::ShortcutRecorderField(std::optional<ShortcutChord> shortcut,
                                             KeyboardLayoutReading& layout, QWidget* parent)
    : QWidget(parent), layout_(layout), translation_(layout), model_(std::move(shortcut), translation_) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromLatin1(ShortcutRecorderModel::accessibilityLabel));
    setMinimumSize(120, 26);
    refresh();
}

ShortcutRecorderField::~ShortcutRecorderField() {
    // Gives the hot keys and the keyboard back even though the focus never left.
    endRecording();
}

void ShortcutRecorderField::setShortcut(std::optional<ShortcutChord> shortcut) {
    model_.setShortcut(std::move(shortcut));
    refresh();
}

void ShortcutRecorderField::setOnChange(std::function<void(const std::optional<ShortcutChord>&)> callback) {
    model_.onChange = std::move(callback);
}

void ShortcutRecorderField::setOnRejection(std::function<void(const std::optional<std::string>&)> callback) {
    model_.onRejection = std::move(callback);
}

void ShortcutRecorderField::setOnRecordingChange(std::function<void(bool)> callback) {
    model_.onRecordingChange = std::move(callback);
}

bool ShortcutRecorderField::event(QEvent* event) {
    // While recording every chord is ours, also those bound to actions and shortcuts of the window.
    if (event->type() == QEvent::ShortcutOverride && model_.isRecording()) {
        // Accepting the override makes Qt deliver the chord as an ordinary key press, so Ctrl+S
        // reaches keyPressEvent instead of triggering a window's save action.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event) {
    // Recording is started by the focus-in event this causes, not here. A click on a field that
    // already has the focus causes none.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ShortcutRecorderField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A further focus-in leaves the running recording and its grab as they are.
    if (model_.isRecording()) return;
    // Refused (another client holds the keyboard): record without it.
    QWindow* handle = window()->windowHandle();
    // Remembered only when the grab succeeded, so endRecording releases nothing that this field
    // did not take. The handle is null while the window has no native window.
    if (handle != nullptr && handle->setKeyboardGrabEnabled(true)) grabbedWindow_ = handle;
    model_.beginRecording();
    refresh();
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    endRecording();
}

void ShortcutRecorderField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    endRecording();
}

// Can run twice for one exit: clearFocus may deliver focusOutEvent, which ends the recording,
// before keyPressEvent calls this itself. The second run finds no window and no recording and does
// nothing. The QPointer also covers a window destroyed in the meantime.
void ShortcutRecorderField::endRecording() {
    if (grabbedWindow_) grabbedWindow_->setKeyboardGrabEnabled(false);
    grabbedWindow_ = nullptr;
    if (!model_.isRecording()) return;
    model_.endRecording();
    refresh();
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event) {
    if (!model_.isRecording()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before anything is decided, so that an Escape or Tab meant for the recorder does
    // not travel on to a parent such as a dialog.
    event->accept();
    if (isModifierKey(event->key())) return;
    // The key is read from its native scan code, not from Qt's translated key. The cast keeps the
    // low 16 bits of the modifier state: 0x12004 becomes 0x2004.
    const KeyPressReading reading =
        layout_.readKeyPress(event->nativeScanCode(), static_cast<std::uint16_t>(event->nativeModifiers()));
    // A key without a code beeps and leaves the recording running for another try.
    if (!reading.keyCode) {
        QApplication::beep();
        return;
    }
    const RecorderKeyPress press{*reading.keyCode, reading.modifiers, reading.characters};
    switch (model_.handleKey(press)) {
        case RecorderKeyOutcome::ignored:
            break;
        case RecorderKeyOutcome::beep:
        case RecorderKeyOutcome::refused:
            // Neither focus nor grab is given up here, so the user can press another chord
            // straight away.
            QApplication::beep();
            break;
        case RecorderKeyOutcome::accepted:
        case RecorderKeyOutcome::cleared:
        case RecorderKeyOutcome::cancelled:
            clearFocus();
            // Needed besides the focus change: if the field did not hold the focus, clearFocus
            // sends no focus-out event.
            endRecording();
            break;
        case RecorderKeyOutcome::focusNext:
            // With no other widget to move to, no focus-out arrives, and the call below still ends
            // the recording.
            focusNextPrevChild(true);
            endRecording();
            break;
        case RecorderKeyOutcome::focusPrevious:
            focusNextPrevChild(false);
            endRecording();
            break;
    }
    // endRecording skips its own refresh when the model has already stopped recording, so the
    // outcome is shown from here in that case.
    refresh();
}

// Tells assistive technology about the new value, then stores the same text as the description for
// later queries.
void ShortcutRecorderField::refresh() {
    QAccessibleValueChangeEvent change(this, QString::fromStdString(model_.accessibilityValue()));
    QAccessible::updateAccessibility(&change);
    setAccessibleDescription(QString::fromStdString(model_.accessibilityValue()));
    update();
}

void ShortcutRecorderField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool recording = model_.isRecording();
    const QPalette& colors = palette();
    const QColor accent = colors.color(QPalette::Highlight);
    QColor background = recording ? accent : colors.color(QPalette::Base);
    if (recording) background.setAlphaF(0.12f);
    QColor border = recording ? accent : colors.color(QPalette::Mid);
    const qreal width = recording ? 2 : 1;
    painter.setPen(QPen(border, width));
    painter.setBrush(background);
    // A pen straddles its path, so the rectangle is inset by half the pen: 1 while recording, 0.5
    // otherwise. Without that the widget's edge would clip the outer half of the border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 7, 7);
    painter.setPen(recording ? accent : colors.color(QPalette::Text));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter, labelText());
}

}  // namespace quorvane
