/*
 * Stores a record identity as its bare UUID, leaving the format to the Uuid conversions.
 */
#include "model/WindowRecordID.h"

#include "model/JsonCoding.h"

namespace quorvane {

Json toJson(const WindowRecordID& id) {
    return toJson(id.rawValue);
}

void decode(const JsonReader& reader, WindowRecordID& id) {
    id.rawValue = reader.get<Uuid>();
}

}  // namespace quorvane
