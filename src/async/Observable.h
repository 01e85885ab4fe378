#pragma once

#include <utility>

#include "async/Signal.h"
#include "async/UniqueFunction.h"

namespace quorvane {

// A value that tells its subscribers when it changes. Main thread only.
template <class T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}

    const T& get() const noexcept { return value_; }

    // Notifies only when the new value differs (by ==) from the current one.
    void set(T value) {
        if (value_ == value) return;
        value_ = std::move(value);
        changed_.emit(value_);
    }

    // Edits the value in place (for collections) and always notifies.
    template <class Fn>
    void modify(Fn&& edit) {
        std::forward<Fn>(edit)(value_);
        changed_.emit(value_);
    }

    // `callback` receives the new value after each change.
    [[nodiscard]] Connection subscribe(UniqueFunction<void(const T&)> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    T value_{};
    Signal<const T&> changed_;
};

}  // namespace quorvane
