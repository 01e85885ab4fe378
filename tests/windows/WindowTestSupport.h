/*
 * Builds matching sample data for window tests: live window descriptors, saved window records and
 * the identifiers of those records. With default arguments a descriptor and a record agree in
 * bundle identifier, role, subrole and frame, so a test can set the one field whose difference it
 * examines.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/PersistedWindowRecord.h"
#include "model/WindowDescriptor.h"

namespace quorvane {

// A manageable, controllable standard window of a persistent application.
inline WindowDescriptor makeWindow(std::int32_t pid, std::uint64_t hash,
                                   std::string bundle = "org.example.editor",
                                   std::optional<std::string> title = std::nullopt) {
    WindowDescriptor window;
    // The same hash goes into the identifier and the accessibility element, so descriptors that
    // share a pid stay distinct when their hashes differ.
    window.id = {pid, hash};
    window.accessibilityElement = {AccessibilityElement::window(hash)};
    window.processIdentifier = pid;
    window.bundleIdentifier = std::move(bundle);
    window.hasPersistentBundleIdentifier = true;
    window.applicationName = "Editor";
    window.title = std::move(title);
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = Rect(100, 100, 800, 600);
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = WindowBooleanState::known(false);
    window.movable = WindowBooleanState::known(true);
    window.resizable = WindowBooleanState::known(true);
    return window;
}

// The record identifier 00000000-0000-4000-8000-0000000000NN (NN = `n` in hexadecimal).
inline WindowRecordID recordID(std::uint8_t n) {
    Uuid uuid;
    // The high bits of bytes 6 and 8 mark a version 4 UUID of the standard variant; n = 10 gives
    // an identifier ending in 0a.
    uuid.bytes[6] = 0x40;
    uuid.bytes[8] = 0x80;
    uuid.bytes[15] = n;
    return WindowRecordID{uuid};
}

// A record of a standard window of the application, with a saved frame equal to makeWindow's frame.
inline PersistedWindowRecord makeRecord(std::uint8_t n, std::string bundle = "org.example.editor",
                                        std::optional<std::string> title = std::nullopt) {
    PersistedWindowRecord record;
    record.id = recordID(n);
    record.fingerprint.bundleIdentifier = std::move(bundle);
    // The title is stored as passed, so a caller supplies text that is already normalized.
    record.fingerprint.normalizedTitle = std::move(title);
    record.fingerprint.role = "AXWindow";
    record.fingerprint.subrole = "AXStandardWindow";
    record.savedFrame = CodableFrame{100, 100, 800, 600};
    return record;
}

}  // namespace quorvane
