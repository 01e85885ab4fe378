/*
 * Turns the platform's yes-or-no trust answer into a four-value status, keeps the window manager's
 * name and abilities in step with it, and words both for people. refresh() and request() ask the
 * client and pass the answer to update(), where all the state changes: name and abilities first,
 * then the observable status, then the listener, then the log. Missing abilities become sentences,
 * which update() logs only when the abilities differ from those of the previous check.
 */
#include "app/AccessibilityPermissionController.h"

#include <array>
#include <string>
#include <utility>

#include "platform/AccessibilityTrustProviding.h"
#include "platform/LogCategories.h"

namespace quorvane {

namespace {

// Both tables are indexed by the numeric value of Status, so their order must follow the enum:
// notTrusted is 1 and gives "notTrusted" here and "no window manager" below.
constexpr std::array<std::string_view, 4> rawValues{"unknown", "notTrusted", "requested", "trusted"};
constexpr std::array<std::string_view, 4> statusWords{
    "unknown", "no window manager", "waiting for a window manager", "window manager running"};

}  // namespace

std::string_view AccessibilityPermissionController::rawValue(Status status) {
    // at() throws for a value outside the enum instead of reading past the table.
    return rawValues.at(static_cast<std::size_t>(status));
}

std::optional<AccessibilityPermissionController::Status> AccessibilityPermissionController::fromRawValue(
    std::string_view raw) {
    // The matching index is the status itself: "requested" is found at 2, which is
    // Status::requested. The match is exact, including case.
    for (std::size_t index = 0; index < rawValues.size(); ++index)
        if (rawValues[index] == raw) return static_cast<Status>(index);
    return std::nullopt;
}

std::string_view AccessibilityPermissionController::words(Status status) {
    return statusWords.at(static_cast<std::size_t>(status));
}

std::string windowManagerManagingText(const std::optional<std::string>& name) {
    return (name ? *name : std::string("A window manager")) + " is managing windows";
}

std::vector<std::string> windowManagerShortfalls(const WindowManagerAbilities& abilities,
                                                 const std::optional<std::string>& name) {
    const std::string who = name ? *name : std::string("This window manager");
    std::vector<std::string> lines;
    if (!abilities.listsWindows)
        lines.push_back(who +
                        " does not list its windows: Quorvane finds none to put into projects, and a switch "
                        "can neither put windows away nor bring them back.");
    if (!abilities.minimises)
        lines.push_back(who + " cannot minimise windows: a switch cannot put other projects’ windows away.");
    if (!abilities.namesActiveWindow)
        lines.push_back(who +
                        " does not say which window is active: Quorvane cannot focus windows or remember the "
                        "one you used last.");
    // This flag works the other way round from the three above: true adds a line.
    if (abilities.waylandSession) lines.emplace_back(waylandSessionText);
    return lines;
}

std::string AccessibilityPermissionController::managingWindowsText() const {
    return windowManagerManagingText(windowManagerName_);
}

void AccessibilityPermissionController::refresh(std::string_view source) {
    // A negative answer gives notTrusted even after a request, so an ordinary check ends the
    // waiting status.
    update(client_.isTrusted(false) ? Status::trusted : Status::notTrusted, source);
}

void AccessibilityPermissionController::request() {
    logging::permissions().notice("Looking for a window manager");
    update(client_.isTrusted(true) ? Status::trusted : Status::requested, "permission request");
}

void AccessibilityPermissionController::update(Status status, std::string_view source) {
    const Status old = status_.get();
    const std::string sourceText(source);
    // The name and abilities are read before observers hear of the status, so their texts name the window
    // manager and what it lacks.
    const bool trusted = status == Status::trusted;
    // Without trust the name is cleared and the abilities go back to their defaults, so nothing
    // from a departed window manager lingers.
    windowManagerName_ = trusted ? client_.windowManagerName() : std::nullopt;
    const WindowManagerAbilities abilities =
        trusted ? client_.windowManagerAbilities() : WindowManagerAbilities{};
    // exchange stores the new abilities and returns the old ones for the comparison. This can be
    // true while the status stays trusted, as when one window manager replaces another between
    // checks.
    const bool abilitiesChanged = std::exchange(windowManagerAbilities_, abilities) != abilities;
    const auto logShortfalls = [&] {
        if (abilitiesChanged)
            for (const std::string& line : windowManagerShortfalls(abilities, windowManagerName_))
                logging::permissions().error("%{public}s", line);
    };
    // An equal status notifies nobody, though the stored name and abilities may just have changed.
    if (old == status) {
        logging::permissions().debug("Window manager check unchanged at %{public}s, source: %{public}s",
                                     std::string(words(status)), sourceText);
        logShortfalls();
        return;
    }
    // Set before the listener is called, so a listener that reads status() sees the new value.
    status_.set(status);
    if (onStatusChanged) onStatusChanged(status);
    logging::permissions().notice(
        "Window manager check changed from %{public}s to %{public}s, source: %{public}s",
        std::string(words(old)), std::string(words(status)), sourceText);
    if (trusted) logging::permissions().notice("%{public}s", managingWindowsText());
    logShortfalls();
}

}  // namespace quorvane
