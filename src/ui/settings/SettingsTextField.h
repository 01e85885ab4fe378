#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "ui/settings/SettingsHover.h"

namespace quorvane {

// A one-line text field on a rounded surface that follows hover and focus. The shown text is replaced
// only when it differs, so an update while typing keeps the insertion point; Return is always consumed
// (it runs `onSubmit` when there is one) and never reaches a default button.
class SettingsTextField : public SettingsHoverable<QWidget> {
public:
    SettingsTextField(const QString& placeholder, bool isSecure, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    bool isFocused() const { return focused_; }
    QLineEdit* editor() const { return editor_; }

    std::function<void(const QString&)> onTextChanged;
    std::function<void()> onSubmit;

protected:
    SurfaceTarget surfaceTarget() const override;
    bool animatesSelection() const override { return true; }
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* editor_;
    bool focused_ = false;
};

// The bare field of the settings search: "Search settings", no frame, stretching to its width. The text
// is replaced from outside only when it differs.
class SettingsSearchField : public QLineEdit {
public:
    explicit SettingsSearchField(QWidget* parent = nullptr);
    void setTextIfDifferent(const QString& text);
};

}  // namespace quorvane
