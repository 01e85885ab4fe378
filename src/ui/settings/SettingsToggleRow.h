#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace quorvane {

// A switch-style toggle: a pill with a sliding knob.
class SettingsSwitch : public QAbstractButton {
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A labelled switch with an optional second line: title (and detail), flexible space, the switch. The
// switch shows the caller's value (`setOn`) and reports flips through `onToggled`; it never keeps a
// value of its own that the caller did not set.
class SettingsToggleRow : public QWidget {
public:
    SettingsToggleRow(const QString& title, std::optional<QString> detail, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    SettingsSwitch* toggle() const { return switch_; }
    QLabel* detailLabel() const { return detail_; }
    std::function<void(bool)> onToggled;

private:
    SettingsSwitch* switch_;
    QLabel* detail_ = nullptr;
};

}  // namespace quorvane
