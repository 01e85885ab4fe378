/*
 * Holds one callable of any suitable type behind a fixed signature. The constructor places it in
 * the internal buffer or on the heap and picks a matching static table of functions; calls, moves
 * and destruction then go through that table without knowing the type. The buffer holds something
 * live exactly when the table pointer is set.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quorvane {

template <class Signature>
class UniqueFunction;

// A move-only type-erased callable (GCC 12 has no std::move_only_function). Small callables, such as a
// lambda that captures a coroutine handle and a pointer or two, are stored inline without allocating.
template <class R, class... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() noexcept = default;
    UniqueFunction(std::nullptr_t) noexcept {}

    // Excluding UniqueFunction itself leaves moves to the move constructor instead of wrapping one
    // wrapper in another.
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, UniqueFunction> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) UniqueFunction(F&& f) {
        using Stored = std::decay_t<F>;
        if constexpr (fitsInline<Stored>()) {
            ::new (static_cast<void*>(&storage_)) Stored(std::forward<F>(f));
            ops_ = &inlineOps<Stored>;
        } else {
            ::new (static_cast<void*>(&storage_)) Stored*(new Stored(std::forward<F>(f)));
            ops_ = &heapOps<Stored>;
        }
    }

    UniqueFunction(UniqueFunction&& other) noexcept : ops_(std::exchange(other.ops_, nullptr)) {
        // Relocating also ends the source's stored object, so the source must already be marked
        // empty or its destructor would destroy it twice.
        if (ops_ != nullptr) ops_->relocate(&other.storage_, &storage_);
    }

    UniqueFunction& operator=(UniqueFunction&& other) noexcept {
        if (this != &other) {
            reset();
            ops_ = std::exchange(other.ops_, nullptr);
            if (ops_ != nullptr) ops_->relocate(&other.storage_, &storage_);
        }
        return *this;
    }

    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    ~UniqueFunction() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Calling an empty function throws std::bad_function_call.
    R operator()(Args... args) {
        if (ops_ == nullptr) throw std::bad_function_call();
        return ops_->invoke(&storage_, std::forward<Args>(args)...);
    }

private:
    struct Ops {
        R (*invoke)(void*, Args&&...);
        void (*relocate)(void* from, void* to) noexcept;
        void (*destroy)(void*) noexcept;
    };

    // With 8-byte pointers this is 32 bytes: a lambda capturing four pointers stays inline, one
    // capturing five takes 40 and goes to the heap.
    static constexpr std::size_t inlineSize = 4 * sizeof(void*);

    template <class F>
    static constexpr bool fitsInline() {
        // A throwing move is ruled out because relocation is noexcept; such callables go to the
        // heap, where only their pointer moves.
        return sizeof(F) <= inlineSize && alignof(F) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<F>;
    }

    template <class F>
    static constexpr Ops inlineOps{
        [](void* s, Args&&... args) -> R {
            return std::invoke(*std::launder(static_cast<F*>(s)), std::forward<Args>(args)...);
        },
        [](void* from, void* to) noexcept {
            F* source = std::launder(static_cast<F*>(from));
            ::new (to) F(std::move(*source));
            source->~F();
        },
        [](void* s) noexcept { std::launder(static_cast<F*>(s))->~F(); },
    };

    // The buffer holds just a pointer here, so relocating copies it and the callable keeps its
    // address. The old pointer needs no destruction.
    template <class F>
    static constexpr Ops heapOps{
        [](void* s, Args&&... args) -> R {
            return std::invoke(**std::launder(static_cast<F**>(s)), std::forward<Args>(args)...);
        },
        [](void* from, void* to) noexcept { ::new (to) F*(*std::launder(static_cast<F**>(from))); },
        [](void* s) noexcept { delete *std::launder(static_cast<F**>(s)); },
    };

    void reset() noexcept {
        // The table pointer is cleared before the destructor runs, so code reached from there sees
        // an empty function.
        if (ops_ != nullptr) std::exchange(ops_, nullptr)->destroy(&storage_);
    }

    alignas(std::max_align_t) unsigned char storage_[inlineSize];
    const Ops* ops_ = nullptr;
};

}  // namespace quorvane
