#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "async/Signal.h"
#include "ui/models/OnboardingActions.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quorvane {

class OnboardingController;

// The first-run setup window: a sidebar with the phases and a column with the header, the step's heading,
// the error line and the primary button. It follows the controller's progress; the window keeps no step of
// its own. Closing it only hides it.
class OnboardingWindow final : public QWidget {
public:
    struct Hooks {
        // The runtime's state the primary button depends on (the step comes from the controller).
        std::function<onboarding::PrimaryButtonInputs()> buttonInputs;
        // The actions that need more than the controller: the first switch and finishing.
        std::function<std::optional<std::string>(onboarding::PrimaryAction)> perform;
    };

    OnboardingWindow(OnboardingController& onboarding, Hooks hooks, QWidget* parent = nullptr);

    // Rebuilds every text and state from the controller.
    void refresh();
    // The answer of an action that ended later (the first switch).
    void setLocalError(std::optional<std::string> error) {
        localError_ = std::move(error);
        refresh();
    }

    QPushButton& primaryButton() const { return *primary_; }
    QPushButton& setUpLaterButton() const { return *setUpLater_; }
    QString headerText() const;
    QString titleText() const;
    QString errorText() const;
    QString phaseText(int index) const;

protected:
    // Return and Enter press the primary button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pressPrimary();
    onboarding::PrimaryButton currentButton() const;

    OnboardingController& onboarding_;
    Hooks hooks_;
    std::optional<std::string> localError_;
    Connection connection_;
    QLabel* phases_[5] = {};
    QLabel* header_ = nullptr;
    QPushButton* setUpLater_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* primary_ = nullptr;
};

}  // namespace quorvane
