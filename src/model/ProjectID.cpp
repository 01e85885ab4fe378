/*
 * Writes a project's identity as its bare text and reads it back.
 */
#include "model/ProjectID.h"

#include "model/JsonCoding.h"

namespace quorvane {

Json toJson(const ProjectID& id) {
    return id.rawValue;
}

void decode(const JsonReader& reader, ProjectID& id) {
    id.rawValue = reader.get<std::string>();
}

}  // namespace quorvane
