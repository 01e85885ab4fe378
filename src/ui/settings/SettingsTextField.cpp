#include "ui/settings/SettingsTextField.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "ui/settings/SettingsPainting.h"

namespace quorvane {

namespace {

// The field's own background is the surface drawn behind it. Only this role is set: the rest of the palette
// still follows the window's appearance (a style sheet would tie the field to the application's palette).
void clearBase(QLineEdit& editor) {
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    editor.setPalette(palette);
}

}  // namespace

SettingsTextField::SettingsTextField(const QString& placeholder, bool isSecure, QWidget* parent)
    : SettingsHoverable<QWidget>(parent), editor_(new QLineEdit(this)) {
    setAttribute(Qt::WA_Hover);
    editor_->setPlaceholderText(placeholder);
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    clearBase(*editor_);
    editor_->setFont(settingsFont(13));
    editor_->setAccessibleName(placeholder);
    if (isSecure) editor_->setEchoMode(QLineEdit::Password);
    editor_->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 7, 9, 7);
    layout->addWidget(editor_);
    QObject::connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onTextChanged) onTextChanged(text);
    });
}

void SettingsTextField::setText(const QString& text) {
    if (editor_->text() != text) editor_->setText(text);
}

QString SettingsTextField::text() const {
    return editor_->text();
}

bool SettingsTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            focused_ = event->type() == QEvent::FocusIn;
            followSurface();
            update();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (event->type() == QEvent::KeyPress && onSubmit) onSubmit();
                event->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

SettingsTextField::SurfaceTarget SettingsTextField::surfaceTarget() const {
    const SettingsControlState state = settingsControlState(*this, false, isHovered());
    SettingsSurfaceLook look = settingsTextFieldLook(state, focused_);
    look.opacity = 1;  // the opacity effect dims the whole field while disabled
    return {state, look, focused_};
}

void SettingsTextField::paintEvent(QPaintEvent*) {
    followSurface();
    QPainter painter(this);
    paintSettingsSurface(painter, rect(), surfaceTarget().look, shownSurface());
}

void SettingsTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The whole field, text included, dims when disabled.
        if (isEnabled()) {
            setGraphicsEffect(nullptr);
        } else {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(settingsDisabledOpacity);
            setGraphicsEffect(effect);
        }
        update();
    }
    SettingsHoverable<QWidget>::changeEvent(event);
}

SettingsSearchField::SettingsSearchField(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Search settings"));
    setAccessibleName(QStringLiteral("Search settings"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    clearBase(*this);
    setFont(settingsFont(11));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSearchField::setTextIfDifferent(const QString& value) {
    if (text() != value) setText(value);
}

}  // namespace quorvane
