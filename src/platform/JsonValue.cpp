/*
 * Provides the instantiation that the header's extern declaration promises to the linker.
 */
#include "platform/JsonValue.h"

template class nlohmann::basic_json<>;
