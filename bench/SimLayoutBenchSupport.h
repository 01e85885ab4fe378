#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "BenchTasks.h"
#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "platform/sim/SimDesktop.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"

// Frame writes and window refreshes on the simulated desktop for the layout benchmarks.
namespace quorvane {

// Writes each frame straight onto the simulated desktop and reports success.
class DirectFrameWriter final : public WindowFrameRestoring {
public:
    explicit DirectFrameWriter(SimDesktop& desktop) : desktop_(desktop) {}

    Task<WindowControlResult> restoreFrame(WindowFrameRequest request) override { co_return write(request); }
    Task<std::vector<WindowControlResult>> restoreFrames(std::vector<WindowFrameRequest> requests) override {
        std::vector<WindowControlResult> results;
        for (const WindowFrameRequest& request : requests) results.push_back(write(request));
        co_return results;
    }
    Task<WindowControlResult> restoreWindowFrame(WindowDescriptor window, CodableFrame frame) override {
        co_return write({frame, std::move(window), nullptr, false, std::nullopt});
    }
    void beginLayoutResolution() override {}
    void beginPlacementSequence() override {}
    void endLayoutResolution() override {}

private:
    WindowControlResult write(const WindowFrameRequest& request) {
        const AccessibilityElement element = request.window.accessibilityElement.rawValue;
        desktop_.moveWindow(element, {request.frame.x, request.frame.y});
        desktop_.resizeWindow(element, {request.frame.width, request.frame.height});
        WindowControlResult result;
        result.windowID = request.window.id;
        result.succeeded = true;
        return result;
    }
    SimDesktop& desktop_;
};

// The managed windows as the desktop shows them, with the refreshes counted.
class CountingReconciler final : public WorkspaceWindowReconciling {
public:
    explicit CountingReconciler(std::function<std::vector<WindowDescriptor>()> read)
        : read_(std::move(read)) {}
    Task<std::vector<WindowDescriptor>> refreshWindows() override {
        ++refreshes;
        co_return read_();
    }
    long refreshes = 0;

private:
    std::function<std::vector<WindowDescriptor>()> read_;
};

// Runs a task on the main executor until nothing is left to run; its result, absent when it did not end.
template <class T>
std::optional<T> runToEnd(ManualExecutor& main, Task<T> task) {
    std::optional<T> out;
    spawn(main, bench::keep(std::move(task), out));
    main.runUntilIdle();
    return out;
}

// The descriptors of the given windows as a refresh reads them: standard, visible, movable and resizable.
inline std::vector<WindowDescriptor> simWindowDescriptors(
    const SimDesktop& desktop, const std::vector<std::pair<std::int32_t, AccessibilityElement>>& elements) {
    std::vector<WindowDescriptor> list;
    for (const auto& [pid, element] : elements) {
        const SimWindow window = *desktop.window(element);
        WindowDescriptor descriptor;
        descriptor.id = {pid, element.hash()};
        descriptor.accessibilityElement = {element};
        descriptor.processIdentifier = pid;
        descriptor.bundleIdentifier = desktop.application(pid)->applicationIdentifier;
        descriptor.hasPersistentBundleIdentifier = true;
        descriptor.applicationName = "App";
        descriptor.role = window.role;
        descriptor.subrole = window.subrole;
        descriptor.frame = window.frame;
        descriptor.visibility = WindowVisibility::visibleCandidate;
        descriptor.fullScreen = WindowBooleanState::known(false);
        descriptor.movable = WindowBooleanState::known(true);
        descriptor.resizable = WindowBooleanState::known(true);
        list.push_back(descriptor);
    }
    return list;
}

}  // namespace quorvane
