// The switch overlay for the X tests: on "present <name>" (stdin) it presents a project with the
// production controller, panel surface and a Qt timer, and answers "window <id>" with the panel's X
// window; "below" opens an ordinary window over the screen's centre (answer "below <id>") that prints
// "clicked" for every press it receives. It exits at the end of its input.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "XClientLines.h"
#include "shortcuts/ProjectSwitchOverlayController.h"
#include "ui/projects/ProjectSwitchOverlayPanel.h"
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"

namespace {

using namespace quorvane;
using xclient::say;

// The screens as Qt knows them, the first as the primary one; no pointer, motion as usual.
class QtEnvironment final : public ProjectSwitchOverlayEnvironmentProviding {
public:
    ProjectSwitchOverlayEnvironmentSnapshot snapshot() override {
        ProjectSwitchOverlayEnvironmentSnapshot result;
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        std::uint32_t number = 1;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            const QRect v = screen->availableGeometry();
            const auto bottomLeft = [&](const QRect& r) {
                return Rect(r.x() - primary.x(), primary.y() + primary.height() - (r.y() + r.height()),
                            r.width(), r.height());
            };
            result.displays.push_back(
                {number++, screen->name().toStdString(), bottomLeft(g), bottomLeft(v), 1});
        }
        result.primaryScreenTop = primary.height();
        result.pointerLocation = {-1e6, -1e6};
        return result;
    }
};

class QtCancellation final : public ProjectSwitchOverlayCancellation {
public:
    explicit QtCancellation(QTimer* timer) : timer_(timer) {}
    void cancel() override {
        if (timer_ != nullptr) timer_->stop();
    }

private:
    QTimer* timer_;
};

class QtScheduler final : public ProjectSwitchOverlayScheduling {
public:
    std::unique_ptr<ProjectSwitchOverlayCancellation> schedule(Duration delay,
                                                               UniqueFunction<void()> action) override {
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        auto shared = std::make_shared<UniqueFunction<void()>>(std::move(action));
        QObject::connect(timer, &QTimer::timeout, timer, [shared, timer] {
            (*shared)();
            timer->deleteLater();
        });
        timer->start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
        return std::make_unique<QtCancellation>(timer);
    }
};

class ClickTarget final : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { say("clicked"); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    auto surface = std::make_shared<ProjectSwitchOverlayPanelSurface>(
        [] { return false; }, [] { return QGuiApplication::primaryScreen()->geometry(); });
    auto controller = std::make_shared<ProjectSwitchOverlayController>(
        std::make_shared<QtEnvironment>(), surface, std::make_shared<QtScheduler>());
    ClickTarget below;
    below.setWindowTitle(QStringLiteral("Below the overlay"));
    const auto input = xclient::onEachLine([&](const std::string& line) {
        if (line == "below") {
            below.setGeometry(340, 200, 600, 400);
            below.show();
            say("below " + std::to_string(below.winId()));
            return;
        }
        if (line.rfind("present ", 0) != 0) return;
        VirtualProject project;
        project.id = ProjectID{"p"};
        project.name = line.substr(8);
        project.symbolName = "folder.fill";
        controller->present(project, std::nullopt);
        say("window " + std::to_string(surface->panel().winId()));
    });
    return QApplication::exec();
}
