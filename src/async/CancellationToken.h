#pragma once

#include <memory>
#include <stop_token>

#include "async/UniqueFunction.h"

namespace quorvane {

// Keeps a cancellation handler registered; destroying it deregisters the handler. Deregistration is safe
// against a concurrent cancel: when the handler is running on another thread, the destructor waits for
// it to return (on the handler's own thread it does not wait).
class CancellationRegistration {
public:
    CancellationRegistration() noexcept = default;
    CancellationRegistration(CancellationRegistration&&) noexcept = default;
    CancellationRegistration& operator=(CancellationRegistration&&) noexcept = default;

    // Deregisters now; the handler will not run after this returns.
    void reset() noexcept { callback_.reset(); }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<UniqueFunction<void()>>;
    explicit CancellationRegistration(std::unique_ptr<Callback> callback) noexcept
        : callback_(std::move(callback)) {}

    std::unique_ptr<Callback> callback_;
};

// Observes a cancellation request. Copies share one state. A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() noexcept = default;

    bool isCancelled() const noexcept { return token_.stop_requested(); }

    // Registers `handler` to run once when cancellation is requested, on the cancelling thread; it runs
    // at once, on this thread, when cancellation was already requested.
    [[nodiscard]] CancellationRegistration onCancel(UniqueFunction<void()> handler) const;

    // The token of the spawned task whose code is running on this thread; a never-cancelled token
    // elsewhere.
    static CancellationToken current() noexcept;

    friend bool operator==(const CancellationToken&, const CancellationToken&) noexcept = default;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) noexcept : token_(std::move(token)) {}

    std::stop_token token_;
};

// Requests cancellation. Copies share one state; thread safe.
class CancellationSource {
public:
    CancellationSource() = default;

    CancellationToken token() const noexcept { return CancellationToken(source_.get_token()); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }

    // Runs the registered handlers on this thread. Returns false when cancellation was already requested.
    bool cancel() noexcept { return source_.request_stop(); }

private:
    std::stop_source source_;
};

inline CancellationRegistration CancellationToken::onCancel(UniqueFunction<void()> handler) const {
    if (!token_.stop_possible()) return {};
    return CancellationRegistration(
        std::make_unique<CancellationRegistration::Callback>(token_, std::move(handler)));
}

}  // namespace quorvane
