#pragma once

#include <QObject>

#include "app/AppRuntimeRoles.h"

class QWidget;

namespace quorvane {

class TaskbarListing;

// "Show Quorvane in": under "Tray Only" every window of ours (settings, setup, feedback) is mapped
// without a taskbar or pager entry, under "Tray and Taskbar" with one; a change applies to the shown
// windows at once. Panels, popups and overlays are never listed and are left alone. Watches every
// window as it is shown through an application event filter. Main thread; the application must exist.
class SystemDockVisibility final : public QObject, public DockVisibilityApplying {
public:
    explicit SystemDockVisibility(TaskbarListing& listing);
    ~SystemDockVisibility() override;

    void applyDockVisibility(DockVisibilityPreference preference) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isListable(const QWidget& widget);
    bool listed() const { return preference_ == DockVisibilityPreference::menuBarAndDock; }

    TaskbarListing& listing_;
    DockVisibilityPreference preference_ = DockVisibilityPreference::menuBarOnly;
};

}  // namespace quorvane
