#pragma once

#include "async/Executor.h"
#include "platform/ChangeSubscribers.h"
#include "platform/DesktopAppearanceReading.h"

namespace quorvane {

// The desktop appearance a test scripts: each `set` stores the new settings and, when they differ,
// announces the change as a job on the main executor. Starts with no scheme preference,
// motion not reduced, normal contrast, no compositing manager. Main thread.
class SimDesktopAppearance final : public DesktopAppearanceReading {
public:
    explicit SimDesktopAppearance(Executor& main) : main_(main) {}

    DesktopAppearance desktopAppearance() override { return appearance_; }
    EventSubscription subscribeToAppearanceChanges(std::function<void()> handler) override {
        return subscribers_.subscribe(std::move(handler));
    }

    void set(const DesktopAppearance& appearance) {
        if (appearance == appearance_) return;
        appearance_ = appearance;
        subscribers_.announce(main_);
    }
    void setColorScheme(DesktopColorScheme scheme) {
        edit([&](DesktopAppearance& a) { a.colorScheme = scheme; });
    }
    void setReduceMotion(bool reduce) {
        edit([&](DesktopAppearance& a) { a.reduceMotion = reduce; });
    }
    void setIncreasedContrast(bool increased) {
        edit([&](DesktopAppearance& a) { a.increasedContrast = increased; });
    }
    void setCompositing(bool compositing) {
        edit([&](DesktopAppearance& a) { a.compositing = compositing; });
    }

private:
    template <class Fn>
    void edit(Fn&& change) {
        DesktopAppearance next = appearance_;
        change(next);
        set(next);
    }

    Executor& main_;
    DesktopAppearance appearance_;
    ChangeSubscribers subscribers_;
};

}  // namespace quorvane
