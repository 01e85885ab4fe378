#pragma once

#include <functional>

#include "platform/EventSubscription.h"
#include "platform/ReduceMotionReading.h"

namespace quorvane {

// The colour scheme the desktop asks applications to use.
enum class DesktopColorScheme { noPreference, dark, light };

// How the desktop asks applications to look: colour scheme, reduced motion, contrast, and whether a
// compositing manager runs (translucency is drawn only with one).
struct DesktopAppearance {
    DesktopColorScheme colorScheme = DesktopColorScheme::noPreference;
    bool reduceMotion = false;
    bool increasedContrast = false;
    bool compositing = false;

    // Dark only when the desktop asks for dark; light otherwise.
    bool prefersDark() const { return colorScheme == DesktopColorScheme::dark; }

    friend bool operator==(const DesktopAppearance&, const DesktopAppearance&) = default;
};

// The desktop's appearance settings, followed as they change.
class DesktopAppearanceReading : public ReduceMotionReading {
public:
    // Main thread; cheap (the settings are cached and followed). Defaults where the desktop does not say.
    virtual DesktopAppearance desktopAppearance() = 0;

    // `handler` runs on the main thread after each change of `desktopAppearance`.
    virtual EventSubscription subscribeToAppearanceChanges(std::function<void()> handler) = 0;

    bool reduceMotion() override { return desktopAppearance().reduceMotion; }
};

}  // namespace quorvane
