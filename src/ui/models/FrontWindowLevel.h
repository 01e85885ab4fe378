#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// A top-level window whose stacking level FrontWindowLevel manages.
class FrontWindowHandle {
public:
    virtual ~FrontWindowHandle() = default;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    virtual bool isVisible() const = 0;
    virtual void orderFront() = 0;
};

// Keeps the registered windows (settings, onboarding) above other applications' windows while this
// application is active: the front-most registered window floats, the others stay normal, and all drop
// back to normal when the application is deactivated. Windows are held weakly: a destroyed window drops
// out by itself. Main thread.
class FrontWindowLevel {
public:
    static constexpr int normalLevel = 0;
    static constexpr int floatingLevel = 3;

    enum class Notification {
        windowDidBecomeKey,
        windowWillClose,
        applicationDidBecomeActive,
        applicationDidResignActive
    };

    FrontWindowLevel(std::function<bool()> isActive, std::function<FrontWindowHandle*()> keyWindow);

    void registerWindow(const std::shared_ptr<FrontWindowHandle>& window);
    void handleNotification(Notification notification, const FrontWindowHandle* window);
    void applyLevels();

    bool isRegistered(const FrontWindowHandle* window) const;
    const FrontWindowHandle* front() const { return front_.lock().get(); }

private:
    std::function<bool()> isActive_;
    std::function<FrontWindowHandle*()> keyWindow_;
    std::vector<std::weak_ptr<FrontWindowHandle>> windows_;
    std::weak_ptr<FrontWindowHandle> front_;

    std::shared_ptr<FrontWindowHandle> registered(const FrontWindowHandle* window) const;
};

}  // namespace quorvane
