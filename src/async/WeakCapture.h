#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "async/Task.h"

namespace quorvane {

// A callback that calls `fn(owner, args...)` while the owner lives and does nothing once it is gone.
// `fn` is a member function pointer or a callable taking `Owner&` first; its result is discarded.
template <class Owner, class Fn>
auto weakCallback(std::weak_ptr<Owner> owner, Fn fn) {
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
        if (auto strong = owner.lock()) {
            static_cast<void>(std::invoke(fn, *strong, std::forward<decltype(args)>(args)...));
        }
    };
}

template <class Owner, class Fn>
auto weakCallback(const std::shared_ptr<Owner>& owner, Fn fn) {
    return weakCallback(std::weak_ptr<Owner>(owner), std::move(fn));
}

// A task that runs `body(owner)` (a coroutine returning Task<void>) if the owner still lives when the
// task starts, and does nothing otherwise. While the body runs the owner is kept alive.
template <class Owner, class Body>
Task<void> weakTask(std::weak_ptr<Owner> owner, Body body) {
    auto strong = owner.lock();
    if (!strong) co_return;
    co_await std::invoke(body, *strong);
}

}  // namespace quorvane
