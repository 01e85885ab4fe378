// The settings sidebar's search as the user types: the whole sidebar content (five pages matched with
// the locale's collator) for each prefix of a query, one keystroke per iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/models/SettingsSidebarContent.h"

namespace quorvane {
namespace {

void BM_SettingsSearchPerKeystroke(benchmark::State& state) {
    const std::string typed = "appearance";
    std::size_t length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        benchmark::DoNotOptimize(settingsSidebarContent(typed.substr(0, length), SettingsTab::general));
    }
}
BENCHMARK(BM_SettingsSearchPerKeystroke);

// A query that matches nothing searches every page to its end.
void BM_SettingsSearchWithoutMatches(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(settingsSidebarContent("zzzz", SettingsTab::general));
}
BENCHMARK(BM_SettingsSearchWithoutMatches);

}  // namespace
}  // namespace quorvane
