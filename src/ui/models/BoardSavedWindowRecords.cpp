#include "ui/models/BoardSavedWindowRecords.h"

#include <algorithm>

#include "store/ProjectStore.h"

namespace quorvane {

std::vector<PersistedWindowRecord> disconnectedWindowRecords(const ProjectStore& store,
                                                             const ProjectID& project) {
    const auto& bound = store.windowIDByRecordID().get();
    const WindowMembership membership = WindowMembership::project(project);
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : store.recordsByID().get()) {
        if (record.membership == membership && !bound.contains(id)) records.push_back(record);
    }
    // Byte order of the identifiers is the order of their upper-case UUID texts.
    std::sort(records.begin(), records.end(),
              [](const PersistedWindowRecord& a, const PersistedWindowRecord& b) { return a.id < b.id; });
    return records;
}

std::string BoardSavedRecordRow::help() const {
    return title + " \u2014 Disconnected";
}

std::string BoardSavedRecordRow::forgetAccessibilityLabel() const {
    return "Forget saved window: " + title;
}

BoardSavedRecordRow boardSavedRecordRow(const PersistedWindowRecord& record) {
    return {record.id, record.fingerprint.normalizedTitle.value_or("Saved window"),
            record.fingerprint.bundleIdentifier};
}

}  // namespace quorvane
