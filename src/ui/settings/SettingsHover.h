#pragma once

#include <QEnterEvent>
#include <QEvent>
#include <QShowEvent>
#include <optional>

#include "ui/board/QtBoardTween.h"
#include "ui/models/SettingsControlLook.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

// A kit widget that follows the pointer entering and leaving it, and whose surface moves to the look of
// each new state the way the kit animates that change (enabled, selection or focus, press, hover),
// starting from what is on screen.
template <class Base>
class SettingsHoverable : public Base {
public:
    using Base::Base;
    bool isHovered() const { return hovered_; }

    // The surface as drawn now (on its way to the look of the current state).
    SettingsSurfacePaint shownSurface() const {
        return surface_ ? surface_->value() : settingsSurfacePaint(surfaceTarget().look, *this);
    }
    bool isSurfaceSettled() const { return !surface_ || surface_->isSettled(); }

protected:
    // The control's state and the look it gives; `selected` is the selection or focus whose change
    // animates when `animatesSelection` says so.
    struct SurfaceTarget {
        SettingsControlState state;
        SettingsSurfaceLook look;
        bool selected = false;
    };
    virtual SurfaceTarget surfaceTarget() const = 0;
    virtual bool animatesSelection() const { return false; }

    // Moves the surface towards the current state's look; the first call (at the latest when the control
    // is shown) places it at once. Called on every change of the state, and by the paint as a catch-all.
    void followSurface() {
        const SurfaceTarget next = surfaceTarget();
        const SettingsSurfacePaint paint = settingsSurfacePaint(next.look, *this);
        BoardAnimation animation = BoardAnimation::none();
        if (last_) {
            animation = settingsSurfaceAnimation({last_->state, next.state, last_->selected, next.selected},
                                                 animatesSelection());
        }
        last_ = next;
        if (!surface_) {
            surface_ = new QtTween<SettingsSurfacePaint>(this, paint, [this] { this->update(); });
            return;
        }
        surface_->animateTo(paint, animation);
    }

    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        followSurface();
        this->update();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        followSurface();
        this->update();
        Base::leaveEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        followSurface();
        Base::showEvent(event);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) followSurface();
        Base::changeEvent(event);
    }

private:
    bool hovered_ = false;
    std::optional<SurfaceTarget> last_;
    QtTween<SettingsSurfacePaint>* surface_ = nullptr;
};

}  // namespace quorvane
