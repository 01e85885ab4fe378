#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "OffscreenQtApplication.h"
#include "display/DisplayDescriptor.h"
#include "model/VirtualProject.h"
#include "ui/projects/ProjectSwitchOverlayPanel.h"
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"

// Presenting the switch overlay offscreen: one show of the panel for a project (placed, raised and painted)
// and its hide, without the fades, beside showing and hiding an empty widget of the same size.
namespace quorvane {
namespace {

const DisplayDescriptor kDisplay{1, "Screen 1", Rect(0, 0, 2560, 1440), Rect(0, 25, 2560, 1415), 1};

void BM_SwitchOverlayPresent(benchmark::State& state) {
    bench::offscreenApplication();
    ProjectSwitchOverlayPanelSurface surface([] { return false; }, [] { return QRect(0, 0, 2560, 1440); });
    const std::vector<VirtualProject>& projects = VirtualProject::defaultProjects();
    std::size_t next = 0;
    for (auto _ : state) {
        surface.show(projects[next++ % projects.size()], kDisplay, false);
        surface.panel().repaint();
        QApplication::processEvents();
        surface.hide(false);
    }
}

void BM_EmptyWidgetPresent(benchmark::State& state) {
    bench::offscreenApplication();
    ProjectSwitchOverlayPanelSurface sized([] { return false; }, [] { return QRect(0, 0, 2560, 1440); });
    sized.show(VirtualProject::defaultProjects().front(), kDisplay, false);
    const QSize size = sized.panel().size();
    sized.hide(false);
    QWidget widget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    widget.resize(size);
    for (auto _ : state) {
        widget.show();
        widget.raise();
        widget.repaint();
        QApplication::processEvents();
        widget.hide();
    }
}

BENCHMARK(BM_SwitchOverlayPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyWidgetPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
