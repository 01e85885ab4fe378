/*
 * Translates the platform's screen list, online display list and display events into the types the
 * inventory works with. A reading starts from the online displays and adds name, frames and scale
 * from the screen with the same number; mismatches are recorded as issues while the probes are
 * still returned. The observer keeps its handler in a shared registration that the platform
 * callback holds weakly, so dropping the registration ends delivery.
 */
#include "display/DisplayPlatformAdapters.h"

#include <algorithm>
#include <unordered_set>

namespace quorvane {
namespace {

constexpr const char* nonDrawableName = "Non-drawable display";

// Duplicates collapse in the set: {1, 2, 2} gives size 2 against 3, so false. An empty list counts
// as all different.
template <class T>
bool allDifferent(const std::vector<T>& values) {
    return std::unordered_set<T>(values.begin(), values.end()).size() == values.size();
}

DisplayReconfigurationEvent reconfigurationEventOf(const DisplayEvent& event) {
    if (event.kind == DisplayEvent::Kind::reconfiguration) {
        return DisplayReconfigurationEvent::coreGraphics(event.displayID, event.flags);
    }
    return DisplayReconfigurationEvent::appKit();
}

}  // namespace

DisplayTopologyReading SystemDisplayTopologyReader::readTopology() {
    const std::vector<PlatformScreen> screens = screens_.screens();
    std::vector<PlatformScreen> records;
    for (const auto& screen : screens) {
        if (screen.number) records.push_back(screen);
    }
    DisplayTopologyReading reading;
    if (records.size() != screens.size()) {
        reading.issues.push_back({DisplayTopologyIssue::Kind::inconsistentPlatformInventory});
    }
    const auto online = displays_.onlineDisplays();
    // A failed read returns this one issue with no displays and no primary; an inconsistency noted
    // above is dropped with the partial reading.
    if (!online) return {{}, std::nullopt, {DisplayTopologyIssue::platformReadFailed(online.error())}};

    std::vector<std::uint32_t> runtimeIDs;
    for (const auto& display : *online) runtimeIDs.push_back(display.displayID);
    std::vector<std::uint32_t> screenNumbers;
    for (const auto& record : records) screenNumbers.push_back(*record.number);
    // The check runs one way, from screens to online displays. With 1 and 2 online, a lone screen
    // 1 is consistent, while screens 1 and 3 are not.
    const bool consistent =
        allDifferent(runtimeIDs) && allDifferent(screenNumbers) &&
        std::all_of(screenNumbers.begin(), screenNumbers.end(), [&](std::uint32_t number) {
            return std::find(runtimeIDs.begin(), runtimeIDs.end(), number) != runtimeIDs.end();
        });
    // May add a second issue of the same kind when a screen without a number was already noted.
    if (!consistent) reading.issues.push_back({DisplayTopologyIssue::Kind::inconsistentPlatformInventory});

    for (const auto& display : *online) {
        DisplayProbe probe;
        probe.runtimeID = display.displayID;
        probe.evidence = {display.uuid, display.isBuiltIn, display.vendor, display.model, display.serial};
        probe.rotation = display.rotation;
        probe.isInMirrorSet = display.isInMirrorSet;
        // Absent and 0 both mean that the display mirrors nothing, so the probe's field is left
        // unset for either.
        if (display.mirrorsDisplayID.value_or(0) != 0) probe.mirrorsDisplayID = display.mirrorsDisplayID;
        const auto record = std::find_if(records.begin(), records.end(), [&](const PlatformScreen& screen) {
            return *screen.number == display.displayID;
        });
        if (record == records.end()) {
            probe.name = nonDrawableName;
        } else {
            probe.name = record->name;
            probe.appKitFrame = record->frame;
            probe.appKitVisibleFrame = record->visibleFrame;
            probe.scale = record->backingScale;
        }
        reading.displays.push_back(std::move(probe));
    }
    // The first screen that has a number, which need not be the first screen in the platform's
    // list.
    if (!records.empty()) reading.primaryDisplayID = records.front().number;
    return reading;
}

std::optional<DisplayObservationError> SystemDisplayReconfigurationObserver::startObserving(Handler handler) {
    if (registration_) return std::nullopt;
    // Kept local until the subscription succeeds: a refusal destroys it and leaves registration_
    // empty, so a later call can try again.
    auto registration = std::make_shared<Registration>();
    registration->handler = std::move(handler);
    auto subscription = events_.observeDisplayEvents(
        [weak = std::weak_ptr<Registration>(registration)](const DisplayEvent& event) {
            // Delivered on the main thread; an ended observation has dropped its registration.
            if (const auto current = weak.lock()) current->handler(reconfigurationEventOf(event));
        });
    if (!subscription) return DisplayObservationError{subscription.error()};
    registration->subscription = std::move(subscription).value();
    registration_ = std::move(registration);
    return std::nullopt;
}

void SystemDisplayReconfigurationObserver::stopObserving() {
    // The member is emptied before cancel, so a second call finds nothing to do. The callback's
    // locked pointer keeps a running handler alive if that handler stops the observation itself.
    if (auto registration = std::exchange(registration_, nullptr)) registration->subscription.cancel();
}

}  // namespace quorvane
