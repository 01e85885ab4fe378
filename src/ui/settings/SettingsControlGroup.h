#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace quorvane {

// A titled card holding a group of controls: the title (a heading) and its detail line above the
// content, 18 pt padding, on the control background with a faint inner border. An empty title drops the
// whole heading; an empty detail drops the detail line.
class SettingsControlGroup : public QFrame {
public:
    SettingsControlGroup(const QString& title, const QString& detail, QWidget* parent = nullptr);

    // The content column: add the group's controls here.
    QVBoxLayout* content() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QVBoxLayout* content_;
};

// A secondary caption label that wraps (caption font, secondary colour).
QLabel* makeSettingsCaption(const QString& text, QWidget* parent = nullptr);

}  // namespace quorvane
