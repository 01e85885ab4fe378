#include "platform/x11/X11WindowRegistry.h"

namespace quorvane {

std::uint64_t X11WindowRegistry::tokenFor(xcb_window_t window) {
    const std::lock_guard lock(mutex_);
    const auto [found, added] = tokens_.try_emplace(window, nextToken_);
    if (added) windows_.emplace(nextToken_++, window);
    return found->second;
}

std::optional<xcb_window_t> X11WindowRegistry::window(std::uint64_t token) const {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(token);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint64_t> X11WindowRegistry::forget(xcb_window_t window) {
    const std::lock_guard lock(mutex_);
    identities_.erase(window);
    const auto found = tokens_.find(window);
    if (found == tokens_.end()) return std::nullopt;
    const std::uint64_t token = found->second;
    windows_.erase(token);
    tokens_.erase(found);
    return token;
}

std::optional<X11WindowIdentity> X11WindowRegistry::identity(xcb_window_t window) const {
    const std::lock_guard lock(mutex_);
    const auto found = identities_.find(window);
    if (found == identities_.end()) return std::nullopt;
    return found->second;
}

void X11WindowRegistry::remember(xcb_window_t window, X11WindowIdentity identity) {
    const std::lock_guard lock(mutex_);
    identities_.insert_or_assign(window, std::move(identity));
}

}  // namespace quorvane
