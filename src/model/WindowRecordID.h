#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "platform/Uuid.h"

namespace quorvane {

class JsonReader;

// The identity of a remembered window.
struct WindowRecordID {
    Uuid rawValue;

    friend bool operator==(const WindowRecordID&, const WindowRecordID&) = default;
    // Byte order, which is also the order of the upper-case UUID texts.
    friend auto operator<=>(const WindowRecordID&, const WindowRecordID&) = default;
};

// Stored as a bare JSON string holding the UUID (written upper case, read in any case).
nlohmann::json toJson(const WindowRecordID& id);
void decode(const JsonReader& reader, WindowRecordID& id);

}  // namespace quorvane

template <>
struct std::hash<quorvane::WindowRecordID> {
    std::size_t operator()(const quorvane::WindowRecordID& id) const noexcept {
        return std::hash<quorvane::Uuid>{}(id.rawValue);
    }
};
