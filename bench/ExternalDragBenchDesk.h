#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoardBenchDesk.h"
#include "platform/PointerLocating.h"
#include "platform/sim/SimDesktopAppearance.h"
#include "platform/sim/SimScreenListing.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardInputMonitoring.h"
#include "ui/models/BoardMenuBarController.h"
#include "ui/models/BoardStatusItem.h"
#include "windows/WindowFrameReading.h"

namespace quorvane::bench {

// The tray presenter following windows dragged in from other applications, over the whole application
// on the simulated desktop: one application "Editor" with `editorWindows` windows stacked at (100, 100),
// 800 × 600, so a press on their title bar at `pressPoint` makes every one of them a candidate. One screen
// of 1920 × 1080 with a 32-point panel along its top: the top-centre drop zone spans x 836–1084, y -1–64.
// The toolkit's parts are stand-ins that draw nothing.
class ExternalDragDesk {
public:
    // Ten points below the top edge of the stacked windows, at y 100, and 300 in from their left
    // edge.
    static constexpr Point pressPoint{400, 110};
    static constexpr Point topCentre{960, 20};

    // One project, the least the inner desk accepts, and none of its ordinary windows, so the
    // editor's windows are the only ones on the desktop.
    ExternalDragDesk(int editorWindows, PointerLocating& pointer)
        : desk_(1, 0, [editorWindows](SimDesktop& desktop) {
              auto editor = desktop.addApplication({.identifier = "org.example.editor", .name = "Editor"});
              for (int n = 0; n < editorWindows; ++n)
                  editor.addWindow(
                      {.title = "Editor " + std::to_string(n), .frame = Rect(100, 100, 800, 600)});
          }) {
        PlatformScreen screen;
        screen.number = 1;
        screen.frame = Rect(0, 0, 1920, 1080);
        // 1080 − 1048 leaves the 32 points of the panel.
        screen.visibleFrame = Rect(0, 0, 1920, 1048);
        screens_.setScreens({screen});
        // Made here and not in the initialiser list, so that the screen is already listed when the
        // presenter is constructed.
        presenter_ = std::make_unique<BoardMenuBarController>(BoardMenuBarController::Collaborators{
            *desk_.runtime, desk_.router, statusItem_, panels_, boardInput_, screens_, pointer,
            desktopAppearance_, appearance_, desk_.clock, desk_.main});
        desk_.settle();
    }
    ~ExternalDragDesk() {
        presenter_.reset();
        desk_.settle();
    }

    // From now on the presenter follows the drags `input` reports.
    void follow(GlobalInputMonitoring& input) {
        presenter_->setExternalDragSources(
            {&input, nullptr, nullptr, &desk_.desktop.windowList(),
             [this](std::vector<WindowDescriptor> windows) {
                 return readWindowFrames(desk_.pool, desk_.desktop.accessibility(), std::move(windows));
             }});
        desk_.settle();
    }

    BoardDesk& desk() { return desk_; }
    BoardMenuBarController& presenter() { return *presenter_; }

private:
    struct NoStatusItem final : BoardStatusItemShowing {
        void show(const BoardStatusItemLook&) override {}
        void setHighlighted(bool) override {}
        // A fixed place inside the 32-point panel: the icon spans y 4 to 28.
        std::optional<Rect> iconRectangle() override { return Rect(900, 4, 24, 24); }
    };
    // Draws nothing but remembers whether it is shown and the last frame presented, so the
    // presenter reads back a consistent state. Hiding and closing keep the frame, and a reveal
    // from the notch shows the window without changing it.
    struct NoPanelWindow final : BoardPanelWindowing {
        bool isVisible() const override { return visible; }
        Rect frame() const override { return shown; }
        void present(const BoardPanelPresentation& presentation) override {
            visible = true;
            shown = presentation.frame;
        }
        void hide() override { visible = false; }
        void closeWindow() override { visible = false; }
        void setIgnoresMouseEvents(bool) override {}
        bool hasVisibleChildPopup() const override { return false; }
        void revealFromNotch(const BoardNotchShape&, bool) override { visible = true; }
        std::optional<BoardPath> notchShapeOnScreen() const override { return std::nullopt; }
        void retractIntoNotch(const BoardNotchRetract&) override {}
        void clearNotchShape() override {}
        bool visible = false;
        Rect shown;
    };
    struct NoPanels final : BoardPanelHosting {
        std::unique_ptr<BoardPanelWindowing> makePanelWindow(ProjectBoardView&, const Rect&) override {
            return std::make_unique<NoPanelWindow>();
        }
    };
    struct NoBoardInput final : BoardInputMonitoring {
        // The handler is dropped, so no board input reaches the presenter by this way.
        void install(std::function<bool(const BoardInputEvent&)>) override {}
        void remove() override {}
    };

    // Comes first because the appearance members below are initialised from its executor and
    // defaults.
    BoardDesk desk_;
    SimScreenListing screens_;
    NoStatusItem statusItem_;
    NoPanels panels_;
    NoBoardInput boardInput_;
    SimDesktopAppearance desktopAppearance_{desk_.main};
    AppearancePreferenceSetting appearance_{desk_.defaults};
    std::unique_ptr<BoardMenuBarController> presenter_;
};

}  // namespace quorvane::bench
