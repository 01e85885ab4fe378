#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/ReduceMotionReading.h"

namespace quorvane {

// The desktop portal's "reduced-motion" value of the "org.freedesktop.appearance" settings: 1 asks to
// reduce motion, 0 has no preference; anything else says nothing.
std::optional<bool> reducedMotionOf(std::uint32_t value);

// The reduce-motion setting of the desktop portal on the session bus: read once at start and followed
// through its change signal (accepted only from the name's current owner), on a thread of its own. Without a
// session bus, a portal or the setting, motion is not reduced.
class SystemReduceMotion final : public ReduceMotionReading {
public:
    SystemReduceMotion();
    ~SystemReduceMotion() override;
    SystemReduceMotion(const SystemReduceMotion&) = delete;
    SystemReduceMotion& operator=(const SystemReduceMotion&) = delete;

    bool reduceMotion() override { return reduceMotion_.load(); }

private:
    void run();

    std::atomic<bool> reduceMotion_{false};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane
