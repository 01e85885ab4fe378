// Offscreen: the settings window's first show (built, shown and painted) and a page switch (the router's
// page changed until the new page is painted), beside showing and painting an empty widget of the
// window's size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "BoardBenchDesk.h"
#include "OffscreenQtApplication.h"
#include "ui/models/AppearancePreference.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowPresenter.h"

namespace quorvane::bench {
namespace {

constexpr QSize windowSize{1180, 820};

void BM_EmptyWidgetFirstShow(benchmark::State& state) {
    offscreenApplication();
    for (auto _ : state) {
        QWidget widget;
        widget.resize(windowSize);
        widget.show();
        benchmark::DoNotOptimize(widget.grab());
    }
}
BENCHMARK(BM_EmptyWidgetFirstShow)->Unit(benchmark::kMillisecond);

struct SettingsDesk {
    BoardDesk desk{3, 20};
    AppearancePreferenceSetting appearance{desk.defaults};
    AbsentOnboardingRestart onboarding;
    SettingsWindowContext context() {
        return {*desk.runtime, desk.router, appearance, nullptr, onboarding, {}, {}, {}, {}};
    }
};

void BM_SettingsWindowFirstShow(benchmark::State& state) {
    offscreenApplication();
    SettingsDesk settings;
    for (auto _ : state) {
        SettingsWindow window(settings.context());
        window.resize(windowSize);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_SettingsWindowFirstShow)->Unit(benchmark::kMillisecond);

void BM_SettingsPageSwitch(benchmark::State& state) {
    offscreenApplication();
    SettingsDesk settings;
    SettingsWindow window(settings.context());
    window.resize(windowSize);
    window.show();
    bool general = true;
    for (auto _ : state) {
        general = !general;
        settings.desk.router.select(general ? SettingsTab::general : SettingsTab::diagnostics);
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_SettingsPageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane::bench
