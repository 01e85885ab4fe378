#pragma once

#include <functional>
#include <vector>

#include "async/Observable.h"

namespace quorvane {

// The subscriptions of a settings view: each watched value calls the view's refresh after a change;
// destroying the holder (with the view) ends them all.
class SettingsObservation {
public:
    template <class T>
    void watch(const Observable<T>& value, std::function<void()> refresh) {
        connections_.push_back(const_cast<Observable<T>&>(value).subscribe(
            [refresh = std::move(refresh)](const T&) { refresh(); }));
    }
    void keep(Connection connection) { connections_.push_back(std::move(connection)); }

private:
    std::vector<Connection> connections_;
};

}  // namespace quorvane
