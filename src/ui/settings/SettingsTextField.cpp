#include "ui/settings/SettingsTextField.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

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

// The field's padding around its editor, and the room a line edit keeps on each side of its text.
constexpr int textFieldHorizontalPadding = 9;
constexpr int textFieldVerticalPadding = 7;
constexpr int lineEditTextInset = 2;

}  // namespace

SettingsTextField::SettingsTextField(const QString& placeholder, bool isSecure, QWidget* parent)
    : SettingsHoverable<QWidget>(parent), editor_(new QLineEdit(this)), placeholder_(placeholder) {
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
    layout->setContentsMargins(textFieldHorizontalPadding, textFieldVerticalPadding,
                               textFieldHorizontalPadding, textFieldVerticalPadding);
    // At the top, beside the first line of a wrapped placeholder.
    layout->addWidget(editor_, 0, Qt::AlignTop);
    QObject::connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onTextChanged) onTextChanged(text);
    });
    QObject::connect(editor_, &QLineEdit::textChanged, this, [this] {
        if (wrapsPlaceholder_) update();
    });
}

std::optional<int> SettingsTextField::wrappedPlaceholderHeight(int width) const {
    const int room = width - 2 * (textFieldHorizontalPadding + lineEditTextInset);
    const QFontMetrics metrics(editor_->font());
    if (placeholder_.isEmpty() || room <= 0 || metrics.horizontalAdvance(placeholder_) <= room)
        return std::nullopt;
    return metrics.boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX), Qt::TextWordWrap, placeholder_).height();
}

void SettingsTextField::resizeEvent(QResizeEvent* event) {
    SettingsHoverable<QWidget>::resizeEvent(event);
    const std::optional<int> wrapped = wrappedPlaceholderHeight(width());
    // As tall as the wrapped placeholder needs, back to one line once it fits.
    const int oneLine = layout()->totalSizeHint().height();
    if (wrapped)
        setMinimumHeight(std::max(oneLine, *wrapped + 2 * textFieldVerticalPadding));
    else if (wrapsPlaceholder_)
        setMinimumHeight(oneLine);
    if (wrapped.has_value() == wrapsPlaceholder_) return;
    wrapsPlaceholder_ = wrapped.has_value();
    editor_->setPlaceholderText(wrapsPlaceholder_ ? QString() : placeholder_);
    update();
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
    if (!wrapsPlaceholder_ || !editor_->text().isEmpty()) return;
    // Behind the transparent editor, its first line where the editor would draw it.
    const QFontMetrics metrics(editor_->font());
    const QRect editor = editor_->geometry();
    const QRect lines(editor.left() + lineEditTextInset, editor.center().y() - metrics.height() / 2,
                      editor.width() - 2 * lineEditTextInset, height());
    painter.setFont(editor_->font());
    painter.setPen(editor_->palette().color(QPalette::PlaceholderText));
    painter.drawText(lines, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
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
