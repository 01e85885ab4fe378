/*
 * Makes random and name-based UUIDs with libuuid, copying between its raw arrays and the program's
 * Uuid.
 */
#include "platform/linux/SystemUuidGenerator.h"

#include <uuid/uuid.h>

#include <algorithm>

namespace quorvane {
namespace {
Uuid fromLibuuid(const uuid_t value) {
    Uuid uuid;
    // A uuid_t parameter decays to a pointer, so its length of 16 bytes has to be spelled out.
    std::copy(value, value + 16, uuid.bytes.begin());
    return uuid;
}
}  // namespace

Uuid uuidV5(const Uuid& nameSpace, std::string_view name) {
    uuid_t space;
    std::copy(nameSpace.bytes.begin(), nameSpace.bytes.end(), space);
    uuid_t out;
    uuid_generate_sha1(out, space, name.data(), name.size());
    return fromLibuuid(out);
}

Uuid SystemUuidGenerator::makeRandom() {
    uuid_t out;
    uuid_generate_random(out);
    return fromLibuuid(out);
}

Uuid SystemUuidGenerator::makeNameBased(const Uuid& nameSpace, std::string_view name) {
    return uuidV5(nameSpace, name);
}

}  // namespace quorvane
