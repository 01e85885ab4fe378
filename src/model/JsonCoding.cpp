/*
 * Moves values between JSON and C++ types while tracking where in the document each value sits.
 * Parsed text becomes a Json tree, and a JsonReader walks down it one key or element at a time,
 * extending its coding path with each step. The decode overloads check the JSON type before
 * reading a value, and their faults end in JsonReader::fail, which throws with the reader's path.
 * In the other direction, a finished tree is searched for numbers that JSON cannot express.
 * Readers point into the tree without owning it, so the tree must outlive them.
 */
#include "model/JsonCoding.h"

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

// The top level has an empty path, so its keys carry no leading dot: "windows" under "" stays
// "windows", and "savedFrame" under "windows[2]" gives "windows[2].savedFrame".
std::string childPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    std::string path = parent;
    path += '.';
    path += key;
    return path;
}

std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

std::string_view describeType(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return "an unsupported value";
}

template <class I>
I decodeInteger(const JsonReader& reader, std::string_view typeName) {
    const Json& json = reader.json();
    const auto outOfRange = [&]() {
        reader.fail(JsonCodingError::Kind::dataCorrupted,
                    "Number " + json.dump() + " does not fit in " + std::string(typeName) + ".");
    };
    // The unsigned case must come first, because is_number_integer is also true for unsigned
    // numbers. Read as int64, 18446744073709551615 would turn into -1 and be refused for a 64-bit
    // unsigned target.
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (!std::in_range<I>(number)) outOfRange();
        return static_cast<I>(number);
    }
    if (json.is_number_integer()) {
        const auto number = json.get<std::int64_t>();
        if (!std::in_range<I>(number)) outOfRange();
        return static_cast<I>(number);
    }
    if (json.is_number_float()) {
        // A number written with a fraction or exponent is accepted when it is a whole number in range.
        const auto number = json.get<double>();
        // The bound is a power of two, which a double holds exactly: 256 for uint8, 2^63 for
        // int64. The largest int64 would round up to 2^63 as a double, and comparing against that
        // inclusively would let through a value whose cast is undefined.
        const double limit = std::ldexp(1.0, std::numeric_limits<I>::digits);
        const double lowest = std::numeric_limits<I>::is_signed ? -limit : 0.0;
        // The range test is negated so that NaN, which fails both comparisons, is refused too. For
        // uint8, 255.0 passes, 256.0 is out of range and 1.5 is stopped by the truncation test.
        // The cast below relies on the range test.
        if (!(number >= lowest && number < limit) || std::trunc(number) != number) outOfRange();
        return static_cast<I>(number);
    }
    reader.failTypeMismatch(typeName);
}

// Walks the tree depth first and keeps only the first fault; once `found` is set, the remaining
// calls return at once.
void findUnencodable(const Json& json, const std::string& path, std::optional<JsonCodingError>& found) {
    if (found) return;
    if (json.is_number_float()) {
        if (!std::isfinite(json.get<double>())) {
            found = JsonCodingError{JsonCodingError::Kind::invalidValue, path,
                                    "A number that is not finite cannot be written as JSON."};
        }
    } else if (json.is_object()) {
        for (const auto& [key, child] : json.items()) findUnencodable(child, childPath(path, key), found);
    } else if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) findUnencodable(json[i], elementPath(path, i), found);
    }
}

}  // namespace

std::string message(const JsonCodingError& error) {
    if (error.codingPath.empty()) return error.description;
    return error.codingPath + ": " + error.description;
}

JsonReader::JsonReader(const Json& value, std::string codingPath)
    : value_(&value), codingPath_(std::move(codingPath)) {}

void JsonReader::fail(JsonCodingError::Kind kind, std::string description) const {
    throw JsonDecodingFailure{JsonCodingError{kind, codingPath_, std::move(description)}};
}

void JsonReader::failTypeMismatch(std::string_view expected) const {
    fail(JsonCodingError::Kind::typeMismatch, "Expected to decode " + std::string(expected) + " but found " +
                                                  std::string(describeType(*value_)) + " instead.");
}

void JsonReader::requireObject() const {
    if (!value_->is_object()) failTypeMismatch("an object");
}

JsonReader JsonReader::member(std::string_view key) const {
    requireObject();
    const auto found = value_->find(key);
    // An end iterator must not be dereferenced, so for a missing key the child wraps the parent
    // object instead. That child only carries the key's path into the error below and is never
    // returned.
    JsonReader child(found == value_->end() ? *value_ : *found, childPath(codingPath_, key));
    if (found == value_->end())
        child.fail(JsonCodingError::Kind::keyNotFound,
                   "No value associated with key \"" + std::string(key) + "\".");
    if (found->is_null())
        child.fail(JsonCodingError::Kind::valueNotFound, "Expected a value but found null instead.");
    return child;
}

std::optional<JsonReader> JsonReader::optionalMember(std::string_view key) const {
    requireObject();
    const auto found = value_->find(key);
    if (found == value_->end() || found->is_null()) return std::nullopt;
    return JsonReader(*found, childPath(codingPath_, key));
}

std::vector<JsonReader> JsonReader::elements() const {
    if (!value_->is_array()) failTypeMismatch("an array");
    std::vector<JsonReader> result;
    result.reserve(value_->size());
    for (std::size_t i = 0; i < value_->size(); ++i)
        result.emplace_back((*value_)[i], elementPath(codingPath_, i));
    return result;
}

void decode(const JsonReader& reader, std::string& value) {
    if (!reader.json().is_string()) reader.failTypeMismatch("a string");
    value = reader.json().get_ref<const std::string&>();
}

void decode(const JsonReader& reader, bool& value) {
    if (!reader.json().is_boolean()) reader.failTypeMismatch("a boolean");
    value = reader.json().get<bool>();
}

void decode(const JsonReader& reader, double& value) {
    // Integers are accepted as well, so a stored 3 reads as 3.0.
    if (!reader.json().is_number()) reader.failTypeMismatch("a number");
    value = reader.json().get<double>();
}

void decode(const JsonReader& reader, std::int64_t& value) {
    value = decodeInteger<std::int64_t>(reader, "Int64");
}
void decode(const JsonReader& reader, std::int32_t& value) {
    value = decodeInteger<std::int32_t>(reader, "Int32");
}
void decode(const JsonReader& reader, std::uint64_t& value) {
    value = decodeInteger<std::uint64_t>(reader, "UInt64");
}
void decode(const JsonReader& reader, std::uint32_t& value) {
    value = decodeInteger<std::uint32_t>(reader, "UInt32");
}
void decode(const JsonReader& reader, std::uint8_t& value) {
    value = decodeInteger<std::uint8_t>(reader, "UInt8");
}

void decode(const JsonReader& reader, Uuid& value) {
    // Reading through the string decoder makes a non-string a typeMismatch, while text that does
    // not parse as a UUID is dataCorrupted.
    const auto text = reader.get<std::string>();
    const std::optional<Uuid> parsed = Uuid::parse(text);
    if (!parsed)
        reader.fail(JsonCodingError::Kind::dataCorrupted,
                    "Attempted to decode UUID from invalid UUID string.");
    value = *parsed;
}

std::optional<JsonCodingError> findUnencodableValue(const Json& json) {
    std::optional<JsonCodingError> found;
    findUnencodable(json, {}, found);
    return found;
}

Expected<Json, JsonCodingError> parseJson(std::string_view text) {
    // The last argument turns parse exceptions off, so malformed text, empty text included, comes
    // back as a discarded value to test for.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return Unexpected{
            JsonCodingError{JsonCodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON."}};
    }
    return json;
}

}  // namespace quorvane
