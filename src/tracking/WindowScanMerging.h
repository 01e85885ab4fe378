#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "windows/ManagedWindowRegistry.h"
#include "windows/WindowScan.h"

namespace quorvane {

class ProjectStore;

// Minimised, with role "AXWindow" and a subrole that is missing, "AXUnknown" or "AXDialog": a window
// whose scan cannot tell whether it is a standard window.
bool isRecoveryCandidate(const WindowDescriptor& window);

// The record's non-empty accessibility identifier equals the window's; never for a dialog, except one of
// the single application known to report its minimised standard windows as dialogs.
bool isRecoveryCandidateRecord(const PersistedWindowRecord& record, const WindowDescriptor& window);

// For minimised windows with an unusable subrole, the saved standard-window record that describes them,
// when the store's bindings do not contradict it. Empty without a store.
std::unordered_map<WindowIdentifier, PersistedWindowRecord> minimizedWindowRecords(
    const WindowDiscoverySnapshot& snapshot, const ProjectStore* store);

// The descriptors that replace the registry's windows of `scannedProcesses` after a scan: the scan's
// managed windows, minimised windows rebuilt from their previous descriptor or saved record, the last
// known windows of applications whose window list could not be read, and known windows the scan no longer
// lists but whose element is still valid (kept as on another space). Fresh descriptors are stamped with
// the store's topology generation. A window whose element turned invalid is left out and, with a store,
// marked closed in its process. Main thread: asks `elements` for "AXRole" once per such window.
std::vector<WindowDescriptor> mergeScannedWindows(const WindowDiscoverySnapshot& snapshot,
                                                  const std::set<std::int32_t>& scannedProcesses,
                                                  const ManagedWindowRegistry& registry, ProjectStore* store,
                                                  AccessibilityClient& elements);

}  // namespace quorvane
