#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/Executor.h"
#include "platform/ChangeSubscribers.h"
#include "platform/DesktopAppearanceReading.h"
#include "platform/linux/WakeableThread.h"

namespace quorvane {

// The desktop portal's values of the "org.freedesktop.appearance" settings; anything else says nothing.
// "reduced-motion": 1 asks to reduce motion, 0 has no preference.
std::optional<bool> reducedMotionOf(std::uint32_t value);
// "color-scheme": 0 no preference, 1 dark, 2 light.
std::optional<DesktopColorScheme> colorSchemeOf(std::uint32_t value);
// "contrast": 1 asks for higher contrast, 0 has no preference.
std::optional<bool> increasedContrastOf(std::uint32_t value);

// The appearance settings of the desktop portal on the session bus: read once at start and followed
// through its change signal (accepted only from the name's current owner), on a thread of its own.
// Without a session bus, a portal or a setting, the defaults hold. Whether a compositing manager runs is
// asked of `compositing` on every read (the display server knows; none: never). Changes are announced on
// `main` when one is given.
class SystemDesktopAppearance final : public DesktopAppearanceReading {
public:
    explicit SystemDesktopAppearance(Executor* main = nullptr, std::function<bool()> compositing = {});
    ~SystemDesktopAppearance() override;
    SystemDesktopAppearance(const SystemDesktopAppearance&) = delete;
    SystemDesktopAppearance& operator=(const SystemDesktopAppearance&) = delete;

    DesktopAppearance desktopAppearance() override;
    EventSubscription subscribeToAppearanceChanges(std::function<void()> handler) override {
        return subscribers_.subscribe(std::move(handler));
    }
    bool reduceMotion() override { return reduceMotion_.load(); }

    // Applies one portal setting; false for a key or value it does not know. Any thread.
    bool apply(std::string_view key, std::uint32_t value);

private:
    void run();

    Executor* main_ = nullptr;
    std::function<bool()> compositing_;
    std::atomic<DesktopColorScheme> colorScheme_{DesktopColorScheme::noPreference};
    std::atomic<bool> reduceMotion_{false};
    std::atomic<bool> increasedContrast_{false};
    ChangeSubscribers subscribers_;
    WakeableThread thread_{"desktop appearance"};
};

}  // namespace quorvane
