#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/JsonCodingError.h"
#include "model/RawValueEnum.h"
#include "platform/Expected.h"
#include "platform/JsonValue.h"
#include "platform/Uuid.h"

// The stored JSON form of the model's values.
//
// Every stored type T provides, next to its declaration,
//   Json toJson(const T&);                      the object (or string) it is written as
//   void decode(const JsonReader&, T&);         reads it back, throwing JsonDecodingFailure on a fault
// Callers use encodeJson / decodeJson below, which return the typed error instead of throwing.
namespace quorvane {

// Objects keep their keys sorted, which is the order the workspace file is written in.
using Json = nlohmann::json;

// Thrown inside decoders and caught by decodeJson; never escapes to callers of decodeJson.
struct JsonDecodingFailure {
    JsonCodingError error;
};

// A JSON value together with its coding path, handed to decoders.
class JsonReader {
public:
    explicit JsonReader(const Json& value, std::string codingPath = {});

    const Json& json() const { return *value_; }
    const std::string& codingPath() const { return codingPath_; }

    // The value under a required key: missing is keyNotFound, null is valueNotFound.
    JsonReader member(std::string_view key) const;
    // The value under an optional key; absent when the key is missing or null.
    std::optional<JsonReader> optionalMember(std::string_view key) const;
    // The elements of an array.
    std::vector<JsonReader> elements() const;

    // Fails with typeMismatch unless this is a JSON object.
    void requireObject() const;

    template <class T>
    T get() const;
    template <class T>
    T get(std::string_view key) const {
        return member(key).get<T>();
    }
    template <class T>
    std::optional<T> getOptional(std::string_view key) const;

    [[noreturn]] void fail(JsonCodingError::Kind kind, std::string description) const;
    [[noreturn]] void failTypeMismatch(std::string_view expected) const;

private:
    const Json* value_;
    std::string codingPath_;
};

void decode(const JsonReader& reader, std::string& value);
void decode(const JsonReader& reader, bool& value);
void decode(const JsonReader& reader, double& value);
void decode(const JsonReader& reader, std::int64_t& value);
void decode(const JsonReader& reader, std::int32_t& value);
void decode(const JsonReader& reader, std::uint64_t& value);
void decode(const JsonReader& reader, std::uint32_t& value);
void decode(const JsonReader& reader, std::uint8_t& value);
// A UUID string in any letter case.
void decode(const JsonReader& reader, Uuid& value);

template <class T>
void decode(const JsonReader& reader, std::vector<T>& value) {
    std::vector<JsonReader> elements = reader.elements();
    value.clear();
    value.reserve(elements.size());
    for (const JsonReader& element : elements) value.push_back(element.template get<T>());
}

// A raw-value enumeration is its string; any other string fails.
template <RawValueEnum E>
void decode(const JsonReader& reader, E& value) {
    const auto text = reader.get<std::string>();
    const std::optional<E> found = enumFromRawValue<E>(text);
    if (!found) {
        reader.fail(JsonCodingError::Kind::dataCorrupted,
                    "Cannot initialize " + std::string(rawValueTable(std::type_identity<E>{}).typeName) +
                        " from invalid String value " + text + ".");
    }
    value = *found;
}

template <class T>
T JsonReader::get() const {
    T value{};
    decode(*this, value);
    return value;
}

template <class T>
std::optional<T> JsonReader::getOptional(std::string_view key) const {
    std::optional<JsonReader> found = optionalMember(key);
    if (!found) return std::nullopt;
    return found->get<T>();
}

inline Json toJson(const std::string& value) {
    return value;
}
inline Json toJson(double value) {
    return value;
}
inline Json toJson(bool value) {
    return value;
}
// Upper case, the canonical stored form.
inline Json toJson(const Uuid& value) {
    return value.uuidString();
}

template <RawValueEnum E>
Json toJson(E value) {
    return std::string(rawValue(value));
}

template <class T>
Json toJson(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values) array.push_back(toJson(value));
    return array;
}

// Writes `value` under `key` only when present.
template <class T>
void setOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = toJson(*value);
}

// Fails with invalidValue when the tree holds a number that is not finite: JSON has no form for it,
// and writing it as null would make the whole document unreadable.
std::optional<JsonCodingError> findUnencodableValue(const Json& json);

template <class T>
Expected<Json, JsonCodingError> encodeJson(const T& value) {
    Json json = toJson(value);
    if (std::optional<JsonCodingError> error = findUnencodableValue(json))
        return Unexpected{std::move(*error)};
    return json;
}

template <class T>
Expected<T, JsonCodingError> decodeJson(const Json& json) {
    try {
        return JsonReader(json).get<T>();
    } catch (JsonDecodingFailure& failure) {
        return Unexpected{std::move(failure.error)};
    }
}

// Text that is not JSON fails with dataCorrupted.
Expected<Json, JsonCodingError> parseJson(std::string_view text);

template <class T>
Expected<T, JsonCodingError> decodeJsonText(std::string_view text) {
    Expected<Json, JsonCodingError> json = parseJson(text);
    if (!json) return Unexpected{json.error()};
    return decodeJson<T>(*json);
}

}  // namespace quorvane
