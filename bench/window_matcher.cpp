/*
 * Measures how long it takes to match saved window records to live windows. The setup builds both
 * lists in step, so that entry i of one describes the same window as entry i of the other, apart
 * from the evidence changed on purpose. The matcher then gets the same two lists in each
 * iteration, and the fit over the three sizes shows how its cost grows.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "windows/SavedWindowMatcher.h"

namespace quorvane {
namespace {

constexpr int kWindowsPerApplication = 10;

WindowRecordID recordID(std::uint32_t n) {
    Uuid uuid;
    uuid.bytes[6] = 0x40;
    uuid.bytes[8] = 0x80;
    // The number goes into the last four bytes, highest byte first: 7919 (0x1EEF) puts 0x1E in
    // byte 14 and 0xEF in byte 15. Different numbers therefore give different identifiers.
    for (int i = 0; i < 4; ++i) uuid.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return WindowRecordID{uuid};
}

// `count` records and as many live windows, ten per application. The evidence is spread over every tier:
// window numbers, documents, identifiers, unchanged and changed titles, frames alone, and conflicts.
void buildWorkspace(int count, std::vector<PersistedWindowRecord>& records,
                    std::vector<WindowDescriptor>& windows) {
    for (int i = 0; i < count; ++i) {
        const int application = i / kWindowsPerApplication;
        const std::string bundle = "org.example.app" + std::to_string(application);
        const std::int32_t pid = 1000 + application;
        // Positions differ within an application but repeat across applications: windows 3 and 13
        // both have x = 360.
        const double x = (i % kWindowsPerApplication) * 120.0;
        const std::string title = "Document " + std::to_string(i) + " — project notes";

        PersistedWindowRecord record;
        // Scatters the identifiers so that they do not rise with the list order: record 126 gets
        // 997794 and record 127 wraps to 5710. The factor and the modulus share no divisor, so no
        // two records here collide.
        record.id = recordID(static_cast<std::uint32_t>(i * 7919 % 1000003));
        // Document and accessibility identifier start empty; the switch below fills them for some
        // windows.
        record.fingerprint = {bundle, std::nullopt, std::nullopt, title, "AXWindow", "AXStandardWindow"};
        record.savedFrame = CodableFrame{x, 40, 900, 700};

        WindowDescriptor window;
        window.id = {pid, static_cast<std::uint64_t>(i + 1)};
        window.processIdentifier = pid;
        window.bundleIdentifier = bundle;
        window.hasPersistentBundleIdentifier = true;
        window.applicationName = "App " + std::to_string(application);
        window.title = title;
        window.role = "AXWindow";
        window.subrole = "AXStandardWindow";
        window.frame = Rect(x, 40, 900, 700);
        window.visibility = WindowVisibility::visibleCandidate;

        // Six kinds against ten windows per application, so the mix shifts: application 0 starts
        // with case 0, application 1 (window 10) with case 4.
        switch (i % 6) {
            case 0:
                record.windowServerIdentity =
                    WindowServerIdentity{pid, 100.0, static_cast<std::uint32_t>(i + 1)};
                window.windowServerIdentity = record.windowServerIdentity;
                break;
            case 1:
                record.fingerprint.document = "file:///doc" + std::to_string(i);
                window.document = record.fingerprint.document;
                break;
            case 2:
                record.fingerprint.accessibilityIdentifier = "window-" + std::to_string(i);
                window.accessibilityIdentifier = record.fingerprint.accessibilityIdentifier;
                break;
            case 3:
                break;  // unchanged title
            case 4:
                window.title = title + " (edited)";
                break;
            case 5:
                // The documents disagree while title, role and frame still agree, which makes the
                // conflict.
                record.fingerprint.document = "file:///gone" + std::to_string(i);
                window.document = "file:///other" + std::to_string(i);
                break;
        }
        // Moved only now, because the cases above copy evidence from the record to the window.
        records.push_back(std::move(record));
        windows.push_back(std::move(window));
    }
}

void matchRecordsToWindows(benchmark::State& state) {
    std::vector<PersistedWindowRecord> records;
    std::vector<WindowDescriptor> windows;
    // Built once, outside the timed loop; N is the number of records, which equals the number of
    // windows.
    buildWorkspace(static_cast<int>(state.range(0)), records, windows);
    const WindowRecoveryMatcher matcher;
    for (auto _ : state) benchmark::DoNotOptimize(matcher.match(records, windows));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(matchRecordsToWindows)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace quorvane
