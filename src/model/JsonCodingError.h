#pragma once

#include <string>

namespace quorvane {

// Why a value could not be written as JSON or read back from it. Kept apart from the coding functions
// so that headers naming the error need not include the JSON library.
struct JsonCodingError {
    enum class Kind {
        // A value that cannot be written (a number that is not finite).
        invalidValue,
        // Malformed JSON, a number out of its field's range, or content a decoder rejects.
        dataCorrupted,
        // A required key is missing.
        keyNotFound,
        // A value of the wrong JSON type.
        typeMismatch,
        // A required value is JSON null.
        valueNotFound,
    };

    Kind kind = Kind::dataCorrupted;
    // Where the fault is, e.g. "windows[2].savedFrame"; empty for the top level.
    std::string codingPath;
    std::string description;

    friend bool operator==(const JsonCodingError&, const JsonCodingError&) = default;
};

// One line for logs and diagnostics: the coding path (when not empty), then the description.
std::string message(const JsonCodingError& error);

}  // namespace quorvane
