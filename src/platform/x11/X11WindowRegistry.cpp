#include "platform/x11/X11WindowRegistry.h"

namespace quorvane {

std::shared_ptr<const X11WindowRegistry::Read> X11WindowRegistry::beginRead() {
    const std::lock_guard lock(mutex_);
    readsInUse_.insert(destructions_);
    return std::make_shared<const Read>(*this, destructions_);
}

void X11WindowRegistry::endRead(std::uint64_t mark) {
    const std::lock_guard lock(mutex_);
    if (const auto found = readsInUse_.find(mark); found != readsInUse_.end()) readsInUse_.erase(found);
    if (readsInUse_.empty()) {
        destroyedAt_.clear();
        return;
    }
    const std::uint64_t oldest = *readsInUse_.begin();
    std::erase_if(destroyedAt_, [&](const auto& entry) { return entry.second <= oldest; });
}

bool X11WindowRegistry::destroyedSince(xcb_window_t window, std::uint64_t mark) const {
    const auto found = destroyedAt_.find(window);
    return found != destroyedAt_.end() && found->second > mark;
}

std::uint64_t X11WindowRegistry::tokenLocked(xcb_window_t window) {
    const auto [found, added] = tokens_.try_emplace(window, nextToken_);
    if (added) windows_.emplace(nextToken_++, window);
    return found->second;
}

std::uint64_t X11WindowRegistry::tokenFor(xcb_window_t window) {
    const std::lock_guard lock(mutex_);
    return tokenLocked(window);
}

std::optional<std::uint64_t> X11WindowRegistry::tokenFor(xcb_window_t window, const Read& read) {
    const std::lock_guard lock(mutex_);
    if (destroyedSince(window, read.mark())) return std::nullopt;
    return tokenLocked(window);
}

std::optional<xcb_window_t> X11WindowRegistry::window(std::uint64_t token) const {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(token);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint64_t> X11WindowRegistry::knownToken(xcb_window_t window) const {
    const std::lock_guard lock(mutex_);
    const auto found = tokens_.find(window);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint64_t> X11WindowRegistry::forget(xcb_window_t window) {
    const std::lock_guard lock(mutex_);
    identities_.erase(window);
    ++destructions_;
    if (!readsInUse_.empty()) destroyedAt_.insert_or_assign(window, destructions_);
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

void X11WindowRegistry::remember(xcb_window_t window, X11WindowIdentity identity, const Read& read) {
    const std::lock_guard lock(mutex_);
    if (destroyedSince(window, read.mark())) return;
    identities_.insert_or_assign(window, std::move(identity));
}

X11WindowRegistry::Counts X11WindowRegistry::counts() const {
    const std::lock_guard lock(mutex_);
    return {tokens_.size(), identities_.size(), destroyedAt_.size()};
}

}  // namespace quorvane
