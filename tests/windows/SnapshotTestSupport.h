/*
 * Each call on the fake canvas is noted in a log that the test shares with it, so the record stays
 * readable after the canvas is gone. The images themselves are dropped.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "windows/WindowControlResult.h"
#include "windows/WindowSnapshotCanvasSession.h"

// A canvas that remembers what it was told, and request builders, for snapshot tests.
namespace quorvane::snapshot_test {

struct CanvasLog {
    Rect area;
    bool hasBackground = false;
    std::vector<Rect> layers;
    std::vector<std::optional<SnapshotMotion>> motions;
    int shows = 0;
    // The first-paint report of the last show.
    std::function<void()> painted;
    bool closed = false;
};

class FakeCanvas final : public WindowSnapshotCanvas {
public:
    explicit FakeCanvas(std::shared_ptr<CanvasLog> log) : log_(std::move(log)) {}
    void setArea(const Rect& area) override { log_->area = area; }
    void setBackground(std::shared_ptr<const WindowImage>) override { log_->hasBackground = true; }
    void addLayer(std::shared_ptr<const WindowImage>, const Rect& frame) override {
        // Both lists grow together, so one index names the same layer in each; an empty motion
        // means none was set.
        log_->layers.push_back(frame);
        log_->motions.emplace_back();
    }
    void setMotion(std::size_t index, const SnapshotMotion& motion) override {
        log_->motions.at(index) = motion;
    }
    void mapAndPaint(std::function<void()> painted) override {
        ++log_->shows;
        // Stored, not run: the test reports the first paint by calling it, and a later show
        // replaces it.
        log_->painted = std::move(painted);
    }
    void discard() override { log_->closed = true; }

private:
    std::shared_ptr<CanvasLog> log_;
};

inline WindowFrameRequest request(int window, std::optional<Rect> frame, Rect target) {
    WindowFrameRequest r;
    // Window 7 gets process 1007 and hash 7, so requests for different numbers differ in both.
    r.window.id = {1000 + window, static_cast<std::uint64_t>(window)};
    r.window.processIdentifier = 1000 + window;
    r.window.frame = frame;
    r.frame = {target.origin.x, target.origin.y, target.size.width, target.size.height};
    return r;
}

}  // namespace quorvane::snapshot_test
