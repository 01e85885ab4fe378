/*
 * Reads the windows of running applications through an accessibility client and turns them into
 * descriptors, counts and a list of issues. discover asks for the front state and window list of
 * all applications in one request, then passes each answer to readApplication and each listed
 * window to readWindow; discoverWindow takes the same path for a single window. A failed read does
 * not stop the scan: valueOf, fullScreenState and settableState record it through addIssue and
 * return an empty or marked value. The visibility worked out for each window then decides whether
 * it is managed or filtered. Issues collect in a vector that the caller passes in.
 */
#include "windows/WindowScan.h"

#include <algorithm>
#include <chrono>

#include "model/CountText.h"
#include "model/UnicodeText.h"
#include "platform/AccessibilityNames.h"
#include "platform/ForeignTextBounds.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

constexpr std::string_view kNoValueMessage = "API returned success without a value";
constexpr std::string_view kApplicationContext = "application";

std::string windowContext(std::size_t index) {
    return "window " + std::to_string(index + 1);
}

}  // namespace

std::string_view accessibilityErrorDescription(std::int32_t code) {
    return message(static_cast<AXError>(code));
}

std::string WindowDiscoveryIssue::description() const {
    std::string text =
        applicationName + " · " + context + " · " + std::string(ax::words(attribute)) + ": " + message;
    if (errorCode) text += " [" + std::to_string(*errorCode) + "]";
    return text;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when WindowVisibility grows. The two manageable values break out to the empty view at the
// end.
std::string_view filteredWindowMessage(WindowVisibility visibility) {
    switch (visibility) {
        case WindowVisibility::nonstandard:
            return "Excluded: only standard application windows are supported; panels and dialogs remain "
                   "untouched.";
        case WindowVisibility::missingFrame:
            return "Excluded: the window frame is unavailable.";
        case WindowVisibility::zeroSized:
            return "Excluded: the window has no positive frame area.";
        case WindowVisibility::invalidFrame:
            return "Excluded: the window frame contains nonfinite values.";
        case WindowVisibility::otherSpace:
            return "Excluded: the window is on another desktop, or behind a full-screen window.";
        case WindowVisibility::visibleCandidate:
        case WindowVisibility::minimized:
            break;
    }
    return {};
}

// Each issue takes a new identifier from the shared generator. The initializer is positional, so
// its order must follow the fields of WindowDiscoveryIssue. The name and context behind the
// references in source are copied here, which lets callers pass short-lived strings.
void WindowDiscoveryService::addIssue(std::vector<WindowDiscoveryIssue>& issues, const IssueSource& source,
                                      std::string_view attribute, std::optional<std::int32_t> code,
                                      std::string message) const {
    issues.push_back({uuids_->makeRandom(), source.applicationName, source.processIdentifier, source.context,
                      std::string(attribute), code, std::move(message)});
}

// Sorts a read into its four outcomes: a value is copied out, and the other three each add exactly
// one issue and give none. An error issue carries its numeric code; an empty or wrongly typed
// success has no code to report. The template is defined in this source file, so only code here
// can instantiate it.
template <class T>
std::optional<T> WindowDiscoveryService::valueOf(const AttributeRead& read, std::string_view attribute,
                                                 std::string_view expectedMessage, const IssueSource& source,
                                                 std::vector<WindowDiscoveryIssue>& issues) const {
    switch (read.outcome<T>()) {
        case ReadOutcome::value:
            return *read.get<T>();
        case ReadOutcome::error:
            addIssue(issues, source, attribute, code(read.error),
                     std::string(accessibilityErrorDescription(code(read.error))));
            break;
        case ReadOutcome::empty:
            addIssue(issues, source, attribute, std::nullopt, std::string(kNoValueMessage));
            break;
        case ReadOutcome::otherType:
            addIssue(issues, source, attribute, std::nullopt, std::string(expectedMessage));
            break;
    }
    return std::nullopt;
}

// Records no issue, unlike the title read in readWindow. A success without a string and the
// noValue error both mean the window replied but has no title, giving {true, none}; any other
// error gives {false, none}.
WindowTitleRead WindowDiscoveryService::readTitle(const AccessibilityElement& window) const {
    const AttributeRead read = elementClient_->copyAttribute(window, ax::attribute::title);
    switch (read.outcome<std::string>()) {
        case ReadOutcome::value: {
            std::string title = *read.get<std::string>();
            title.resize(utf8Prefix(title, maximumWindowTextBytes).size());
            return {true, std::move(title)};
        }
        case ReadOutcome::empty:
        case ReadOutcome::otherType:
            return {true, std::nullopt};
        case ReadOutcome::error:
            break;
    }
    return {read.error == AXError::noValue, std::nullopt};
}

// Keeps four results apart where valueOf would give only a value or none: known, unknown,
// unsupported and failed. Callers can thus tell a window that lacks the attribute from one whose
// read went wrong.
WindowBooleanState WindowDiscoveryService::fullScreenState(const AttributeRead& read,
                                                           const IssueSource& source,
                                                           std::vector<WindowDiscoveryIssue>& issues) const {
    // get gives a pointer, so this tests whether a Bool arrived, not whether it is true; a false
    // value is returned as known(false).
    if (const bool* value = read.get<bool>()) return WindowBooleanState::known(*value);
    if (read.succeeded() || read.error == AXError::noValue) {
        addIssue(issues, source, ax::attribute::fullScreen, std::nullopt,
                 "Boolean state is unavailable or invalid");
        return WindowBooleanState::unknown();
    }
    if (read.error == AXError::attributeUnsupported || read.error == AXError::notImplemented) {
        addIssue(issues, source, ax::attribute::fullScreen, std::nullopt, "Attribute is unsupported");
        return WindowBooleanState::unsupported();
    }
    addIssue(issues, source, ax::attribute::fullScreen, code(read.error), "Could not verify attribute state");
    return WindowBooleanState::failed(code(read.error));
}

// The counterpart of fullScreenState for a check of whether an attribute can be set. The settable
// flag is used only under success, so the error is examined first; the remaining codes map to the
// same unknown, unsupported and failed results with the same messages.
WindowBooleanState WindowDiscoveryService::settableState(const SettableCheck& check,
                                                         std::string_view attribute,
                                                         const IssueSource& source,
                                                         std::vector<WindowDiscoveryIssue>& issues) const {
    switch (check.error) {
        case AXError::success:
            return WindowBooleanState::known(check.settable);
        case AXError::noValue:
            addIssue(issues, source, attribute, std::nullopt, "Boolean state is unavailable or invalid");
            return WindowBooleanState::unknown();
        case AXError::attributeUnsupported:
        case AXError::notImplemented:
            addIssue(issues, source, attribute, std::nullopt, "Attribute is unsupported");
            return WindowBooleanState::unsupported();
        default:
            addIssue(issues, source, attribute, code(check.error), "Could not verify attribute state");
            return WindowBooleanState::failed(code(check.error));
    }
}

// Has no early return: a window that answers nothing still yields a descriptor, with empty texts,
// false flags and no frame, so that it can be classified and counted. Its issues are appended in
// the order of the reads below.
WindowDescriptor WindowDiscoveryService::readWindow(const AccessibilityElement& window, std::size_t index,
                                                    bool applicationIsFrontmost,
                                                    const RunningApplicationInfo& application,
                                                    const std::optional<Timestamp>& processStartTime,
                                                    std::vector<WindowDiscoveryIssue>& issues) const {
    const std::string context = windowContext(index);
    const IssueSource source{application.name, application.processIdentifier, context};
    // Everything the scan needs of the window is one request to the desktop; a failure of the whole read is
    // each attribute's failure, as reading them one by one would have found it.
    static const std::vector<std::string_view> attributes{
        ax::attribute::role,     ax::attribute::subrole,   ax::attribute::title,   ax::attribute::identifier,
        ax::attribute::document, ax::attribute::minimized, ax::attribute::focused, ax::attribute::fullScreen};
    // A window number is of use only together with the process start time, since the identity
    // built below needs both; without a start time it is not requested.
    const bool withWindowNumber = processStartTime && elementClient_->supportsWindowNumbers();
    WindowScanRead scan = elementClient_->scanWindow(window, attributes, withWindowNumber);
    MultipleAttributeRead& reads = scan.attributes;
    // Values are found by position, so a reply of another length cannot be matched to its
    // attributes. With 7 values for the 8 attributes, all 8 count as failed instead of one being
    // read out of range or under the wrong name.
    if (reads.error == AXError::success && reads.values.size() != attributes.size())
        reads.error = AXError::failure;
    // Moves the value out of reads, so an attribute may be asked for only once. It must also be in
    // attributes: for a name that is absent, find gives the end and the index would be 8, one past
    // the last value.
    const auto readOf = [&](std::string_view attribute) {
        const auto index =
            static_cast<std::size_t>(std::ranges::find(attributes, attribute) - attributes.begin());
        return reads.error == AXError::success ? std::move(reads.values[index])
                                               : AttributeRead::failed(reads.error);
    };
    const auto readText = [&](std::string_view attribute) {
        auto text = valueOf<std::string>(readOf(attribute), attribute, "Expected String", source, issues);
        if (text) text->resize(utf8Prefix(*text, maximumWindowTextBytes).size());
        return text;
    };
    const auto readFlag = [&](std::string_view attribute) {
        return valueOf<bool>(readOf(attribute), attribute, "Expected Bool", source, issues).value_or(false);
    };

    WindowDescriptor descriptor;
    descriptor.role = readText(ax::attribute::role);
    descriptor.subrole = readText(ax::attribute::subrole);
    descriptor.title = readText(ax::attribute::title);
    descriptor.accessibilityIdentifier = readText(ax::attribute::identifier);
    descriptor.document = readText(ax::attribute::document);
    descriptor.isMinimized = readFlag(ax::attribute::minimized);
    const bool focused = readFlag(ax::attribute::focused);

    const auto position =
        valueOf<Point>(scan.position, ax::attribute::position, "Expected CGPoint", source, issues);
    const auto size = valueOf<Size>(scan.size, ax::attribute::size, "Expected CGSize", source, issues);
    // A frame needs both halves; if either read failed it stays empty, and the recorded issue
    // names the missing half.
    if (position && size) descriptor.frame = Rect(*position, *size);

    descriptor.visibility = classify(
        isStandardApplicationWindow(descriptor.role, descriptor.subrole, descriptor.accessibilityIdentifier),
        descriptor.isMinimized, descriptor.frame);
    descriptor.id = {application.processIdentifier, window.hash()};
    descriptor.accessibilityElement = {window};

    // The start time is dereferenced without a check because a number is requested only when there
    // is one. A number of 0 is treated as no identity.
    if (scan.number && scan.number->error == AXError::success && scan.number->windowNumber != 0)
        descriptor.windowServerIdentity =
            WindowServerIdentity{application.processIdentifier, *processStartTime, scan.number->windowNumber};

    descriptor.fullScreen = fullScreenState(readOf(ax::attribute::fullScreen), source, issues);
    descriptor.movable = settableState(scan.movable, ax::attribute::position, source, issues);
    descriptor.resizable = settableState(scan.resizable, ax::attribute::size, source, issues);

    // Focus inside an application counts only while that application is frontmost, so a focused
    // window of a background application gets false, as does a minimized one.
    descriptor.isFocused = focused && applicationIsFrontmost && !descriptor.isMinimized;
    descriptor.processIdentifier = application.processIdentifier;
    descriptor.bundleIdentifier = application.bundleIdentifier;
    descriptor.hasPersistentBundleIdentifier = application.hasPersistentBundleIdentifier;
    descriptor.applicationName = application.name;
    return descriptor;
}

// The front state and the window list are one read of the application, as its windows' states are of each
// window; a failure of the whole read is the failure of both.
const std::vector<std::string_view> WindowDiscoveryService::applicationAttributes{ax::attribute::frontmost,
                                                                                  ax::attribute::windows};

// Takes reads by value because the values are moved out of it. Positions 0 and 1 below must match
// the order of applicationAttributes. A failed front state falls back to false, whereas a failed
// list stays empty, which both callers take as a failed application.
WindowDiscoveryService::ApplicationRead WindowDiscoveryService::readApplication(
    const RunningApplicationInfo& application, MultipleAttributeRead reads,
    std::vector<WindowDiscoveryIssue>& issues) const {
    const std::string context(kApplicationContext);
    const IssueSource source{application.name, application.processIdentifier, context};
    if (reads.error == AXError::success && reads.values.size() != applicationAttributes.size())
        reads.error = AXError::failure;
    const auto readOf = [&](std::size_t index) {
        return reads.error == AXError::success ? std::move(reads.values[index])
                                               : AttributeRead::failed(reads.error);
    };
    ApplicationRead read;
    read.frontmost =
        valueOf<bool>(readOf(0), ax::attribute::frontmost, "Expected Bool", source, issues).value_or(false);
    read.windows = valueOf<AccessibilityElementList>(readOf(1), ax::attribute::windows,
                                                     "Expected a list of windows", source, issues);
    return read;
}

// The issues gathered on the way are dropped with the local vector, so the caller sees only the
// descriptor or none.
std::optional<WindowDescriptor> WindowDiscoveryService::discoverWindow(
    const RunningApplicationInfo& application, std::uint64_t windowHash) const {
    std::vector<WindowDiscoveryIssue> issues;
    const auto [frontmost, windows] = readApplication(
        application,
        elementClient_->copyAttributes(AccessibilityElement::application(application.processIdentifier),
                                       applicationAttributes),
        issues);
    if (!windows) return std::nullopt;
    const auto found = std::ranges::find_if(
        *windows, [&](const AccessibilityElement& window) { return window.hash() == windowHash; });
    if (found == windows->end()) return std::nullopt;
    return readWindow(*found, static_cast<std::size_t>(found - windows->begin()), frontmost, application,
                      processes_->processStartDate(application.processIdentifier), issues);
}

WindowDiscoverySnapshot WindowDiscoveryService::discover(
    const std::vector<RunningApplicationInfo>& applications) const {
    const WallTime start = clock_->wallNow();
    // Discoveries follow every window that opens, closes or changes: their lines are detail.
    logging::windowing().debug("Starting window discovery for %{public}s",
                               countText(applications.size(), "application", "applications"));

    WindowDiscoverySnapshot snapshot;
    snapshot.applicationsScanned = static_cast<int>(applications.size());
    // Every application's front state and window list in one read, then the windows one application after
    // the other.
    std::vector<std::int32_t> processes;
    for (const RunningApplicationInfo& application : applications)
        processes.push_back(application.processIdentifier);
    std::vector<MultipleAttributeRead> applicationReads =
        elementClient_->copyApplicationsAttributes(processes, applicationAttributes);
    // Answers are matched to applications by position. If fewer come back, the rest become
    // failures: for 3 applications and 2 answers, the third gets a failed read, two issues and an
    // entry among the failed processes. Surplus answers are cut off.
    applicationReads.resize(applications.size(), MultipleAttributeRead{AXError::failure});
    for (std::size_t position = 0; position < applications.size(); ++position) {
        const RunningApplicationInfo& application = applications[position];
        const auto [frontmost, windows] =
            readApplication(application, std::move(applicationReads[position]), snapshot.issues);
        // An empty list is not a failure: such an application passes on and gets a count of 0,
        // while a failed one gets no entry in filteredWindowsByProcess.
        if (!windows) {
            snapshot.failedApplicationProcessIdentifiers.insert(application.processIdentifier);
            continue;
        }
        const std::optional<Timestamp> startTime =
            processes_->processStartDate(application.processIdentifier);
        int filtered = 0;
        for (std::size_t index = 0; index < windows->size(); ++index) {
            WindowDescriptor descriptor =
                readWindow((*windows)[index], index, frontmost, application, startTime, snapshot.issues);
            if (isManageable(descriptor.visibility)) {
                // Copied here, because the same descriptor is moved into observedWindows
                // afterwards.
                snapshot.managedWindows.push_back(descriptor);
            } else {
                ++filtered;
                // windowContext makes a temporary that the source only refers to; it lives until
                // the end of this statement, after addIssue has copied it.
                addIssue(
                    snapshot.issues, {application.name, application.processIdentifier, windowContext(index)},
                    "Eligibility", std::nullopt, std::string(filteredWindowMessage(descriptor.visibility)));
            }
            snapshot.observedWindows.push_back(std::move(descriptor));
        }
        snapshot.filteredWindows += filtered;
        snapshot.filteredWindowsByProcess[application.processIdentifier] = filtered;
    }

    sortWindowDescriptorsByNameAndTitle(snapshot.managedWindows);
    snapshot.elapsedMilliseconds =
        (clock_->wallNow().secondsSinceReferenceDate - start.secondsSinceReferenceDate) * 1000.0;
    long visibleCandidates = 0;
    for (const WindowDescriptor& window : snapshot.managedWindows)
        if (window.visibility == WindowVisibility::visibleCandidate) ++visibleCandidates;
    logging::windowing().debug(
        "Window discovery finished with %{public}s, %{public}s, %{public}s, and %{public}s in %{public}.*f "
        "ms",
        countText(snapshot.managedWindows.size(), "manageable window", "manageable windows"),
        countText(visibleCandidates, "visible candidate", "visible candidates"),
        countText(snapshot.filteredWindows, "filtered window", "filtered windows"),
        countText(snapshot.issues.size(), "diagnostic", "diagnostics"), 1, snapshot.elapsedMilliseconds);
    // Taken after sorting and logging, so it marks the finished snapshot, not the start of the
    // scan.
    snapshot.capturedAt = clock_->wallNow();
    return snapshot;
}

}  // namespace quorvane
