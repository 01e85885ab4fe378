#pragma once

#include <QEnterEvent>
#include <QEvent>

namespace quorvane {

// A kit widget that follows the pointer entering and leaving it and repaints on each change.
template <class Base>
class SettingsHoverable : public Base {
public:
    using Base::Base;
    bool isHovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        this->update();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        this->update();
        Base::leaveEvent(event);
    }

private:
    bool hovered_ = false;
};

}  // namespace quorvane
