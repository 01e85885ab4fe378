#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/settings/SettingsHover.h"

namespace quorvane {

// A one-line text field on a rounded surface that follows hover and focus. The shown text is replaced
// only when it differs, so an update while typing keeps the insertion point; Return is always consumed
// (it runs `onSubmit` when there is one) and never reaches a default button. A placeholder too long for
// one line wraps, and the field grows to show it whole.
class SettingsTextField : public SettingsHoverable<QWidget> {
public:
    SettingsTextField(const QString& placeholder, bool isSecure, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    bool isFocused() const { return focused_; }
    QLineEdit* editor() const { return editor_; }

    std::function<void(const QString&)> onTextChanged;
    std::function<void()> onSubmit;

    // The placeholder is drawn wrapped by the field, not by its editor.
    bool wrapsPlaceholder() const { return wrapsPlaceholder_; }

protected:
    SurfaceTarget surfaceTarget() const override;
    bool animatesSelection() const override { return true; }
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The placeholder's height wrapped to the editor's width for a field `width` wide; none when it fits
    // on one line.
    std::optional<int> wrappedPlaceholderHeight(int width) const;

    QLineEdit* editor_;
    QString placeholder_;
    bool focused_ = false;
    bool wrapsPlaceholder_ = false;
};

// The bare field of the settings search: "Search settings", no frame, stretching to its width. The text
// is replaced from outside only when it differs.
class SettingsSearchField : public QLineEdit {
public:
    explicit SettingsSearchField(QWidget* parent = nullptr);
    void setTextIfDifferent(const QString& text);
};

}  // namespace quorvane
