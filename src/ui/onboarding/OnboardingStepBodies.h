#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "app/OnboardingProgress.h"

namespace quorvane {

class OnboardingWindow;

// The body of one step of the setup window (the completion card when there is no next step), and how it
// follows the window's state after a change.
struct OnboardingStepBody {
    QWidget* widget = nullptr;
    std::function<void()> update;
};

OnboardingStepBody makeOnboardingStepBody(OnboardingWindow& window, std::optional<OnboardingStep> step);

}  // namespace quorvane

namespace quorvane {

// The drawn symbol of that name for the setup window, standing in with the nearest drawn symbol for the
// few names the shared table lacks.
QIcon onboardingSymbolIcon(std::string_view name, const QColor& colour, int side);

}  // namespace quorvane
