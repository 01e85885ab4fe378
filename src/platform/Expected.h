#pragma once

#include <utility>
#include <variant>

namespace quorvane {

// The error side of an Expected, spelled out so that a value and an error of related types never mix.
template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// A value of type T or an error of type E. Reading the side that is not there is a programming error
// (std::bad_variant_access).
template <class T, class E>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(state_); }

    friend bool operator==(const Expected&, const Expected&) = default;

private:
    std::variant<T, E> state_;
};

}  // namespace quorvane
